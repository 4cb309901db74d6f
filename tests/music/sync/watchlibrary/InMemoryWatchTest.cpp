/*
 * Checks the in-memory watch, first under the whole music cache and then call by call. Each test
 * builds its own watch, fills it or sets fault rules on it, sends requests directly or through a
 * WebDav::Client, and then looks at the request log and the stored tree. Rules pick their requests
 * by counting, so the order of the calls in a test decides which answer each one gets. Marks taken
 * from requestCount cut the log so that a check sees only what came after a given step.
 */
#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"
#include "tests/support/MemoryStream.h"

#include "music/sync/tasks/WholeBodyStream.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Answer = testpeers::InMemoryWatch::Answer;
using testpeers::InMemoryWatch;
using WebDav::Error;
using Strings = std::vector<std::string>;

std::vector<char> bytesOf(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

// "METHOD path" of each logged request from the mark on.
Strings received(const InMemoryWatch& watch, size_t from = 0) {
    Strings lines;
    const auto requests = watch.requests();
    for (size_t i = from; i < requests.size(); ++i)
        lines.push_back(requests[i].method + " " + requests[i].path);
    return lines;
}

// The paths keep the order of the listing, which callers compare exactly. A failed listing marks
// the test as failed and gives an empty result, since a function that returns a value cannot use
// ASSERT.
Strings childPaths(WebDav::Client& client, const std::string& folder) {
    Strings paths;
    const auto listed = client.listFolder(folder, false);
    EXPECT_FALSE(listed.hasError()) << folder;
    if (!listed.hasError()) {
        for (const auto& child : listed.value()->children)
            paths.push_back(child->path.str());
    }
    return paths;
}

// The library written through the in-memory watch is the tree the same
// writes leave on the HTTP stand-in, and reads back with nothing to write;
// nothing outside the music root is asked and no file is written twice.
TEST(InMemoryWatchTest, TheLibraryIsWrittenAndReadBackAsOverHttp) {
    const auto a =
        synctest::playlist("fa", "Alpha", {synctest::track("fa", "k1", "One"), synctest::track("fa", "k2", "Two")});
    const auto b = synctest::playlist("fb", "Beta", {synctest::track("fb", "k1", "One")});
    auto watch = InMemoryWatch::create();
    WebDav::Client client(watch, nullptr);
    auto cache = Music::PersonalMusicCache::create();
    ASSERT_FALSE(cache->update(client).hasError());
    // Taken after the first update, so that whatever the update itself writes is left out of the
    // written-once check below; the check on paths still covers it.
    const size_t flushed = watch->requestCount();
    for (const auto& list : {a, b}) {
        for (const auto& item : list->tracks)
            watch->addFile(item->path, synctest::audio(item->key()));
        cache->setPlaylist(list);
    }
    ASSERT_FALSE(cache->flush(client).hasError());
    EXPECT_TRUE(cache->isWhole());

    synctest::WatchFixture expected;
    expected.seed(a);
    expected.seed(b);
    expected.seedIndex({a, b});
    EXPECT_EQ(watch->tree(), expected.tree());

    std::set<std::string> written;
    const auto requests = watch->requests();
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& request = requests[i];
        EXPECT_TRUE(WebDav::Path(request.path).isBelow("/personal") || request.path == "/personal") << request.path;
        if (request.method == "PUT" && i >= flushed) {
            // The second member is false for a path seen before. A retry is logged as a request of
            // its own, so this also fails if the flush had to send a PUT twice.
            EXPECT_TRUE(written.insert(request.path).second) << request.path;
        }
    }

    // The mark comes before the second cache's update, so its reading and its flush are both
    // covered: only PROPFIND and GET pass the prefix test, and a single PUT or DELETE fails it.
    const size_t from = watch->requestCount();
    auto reread = Music::PersonalMusicCache::create();
    ASSERT_FALSE(reread->update(client).hasError());
    ASSERT_FALSE(reread->flush(client).hasError());
    EXPECT_TRUE(reread->isWhole());
    EXPECT_EQ(reread->loadedPlaylists().size(), 2u);
    for (const std::string& request : received(*watch, from))
        EXPECT_TRUE(request.rfind("PROPFIND ", 0) == 0 || request.rfind("GET ", 0) == 0) << request;
}

// Each answer to a PUT gives the real sender's error after as many attempts
// as the real sender makes, and leaves the file only where the watch stored it.
TEST(InMemoryWatchTest, AnswersMapAsTheRealSenderMapsThem) {
    // An occurrence of 0 answers every matching request and 1 only the first. So 500 at 0 fails
    // all three attempts, while 503 at 1 fails once and the second attempt stores the file.
    // Statuses 403, 404, 409 and 507 end after one attempt. The true passed to an answer has the
    // watch keep the body although the sender sees a failure, which is why stored can go with an
    // error.
    const struct Case {
        const char* name;
        Answer answer;
        int occurrence;
        std::optional<Error> error;
        size_t attempts;
        bool stored;
    } cases[] = {
        {"created", Answer::normal(), 0, std::nullopt, 1, true},
        {"refused", Answer::withStatus(403), 0, Error::HttpFailure, 1, false},
        {"not found", Answer::withStatus(404), 0, Error::NotFound, 1, false},
        {"conflict", Answer::withStatus(409), 0, Error::HttpFailure, 1, false},
        {"server failure", Answer::withStatus(500), 0, Error::ServerFailure, 3, false},
        {"unavailable once", Answer::withStatus(503), 1, std::nullopt, 2, true},
        {"full", Answer::withStatus(507), 0, Error::InsufficientStorage, 1, false},
        {"full after storing", Answer::withStatus(507, true), 0, Error::InsufficientStorage, 1, true},
        {"lost", Answer::lost(), 0, Error::ConnectionFailure, 3, false},
        {"lost after storing", Answer::lost(true), 0, Error::ConnectionFailure, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto watch = InMemoryWatch::create();
        watch->failRequest("PUT", "/personal/a.jspf", c.answer, c.occurrence);
        WebDav::Client client(watch, nullptr);
        const auto put = client.putData("/personal/a.jspf", bytesOf("{}"), false);
        EXPECT_EQ(put.hasError() ? std::optional<Error>(put.error()) : std::nullopt, c.error);
        EXPECT_EQ(watch->requestCount(), c.attempts);
        EXPECT_EQ(watch->fileContent("/personal/a.jspf"), c.stored ? std::optional<std::string>("{}") : std::nullopt);
    }

    // What the tree itself answers, and what never reaches the watch.
    auto watch = InMemoryWatch::create();
    const auto cancelled = [] { return MV::CancellationResult::Cancel; };
    // The same missing parent gives NotFound for a PUT but HttpFailure for a new collection;
    // making /personal again and deleting the root are HttpFailure too.
    EXPECT_EQ(watch->putSimple("/personal/no/a", bytesOf("x"), nullptr).error(), Error::NotFound);
    EXPECT_EQ(watch->makeCollection("/personal/no/f", nullptr).error(), Error::HttpFailure);
    EXPECT_EQ(watch->makeCollection("/personal", nullptr).error(), Error::HttpFailure);
    EXPECT_EQ(watch->deleteResource("/personal/none", nullptr).error(), Error::NotFound);
    EXPECT_EQ(watch->deleteResource("/", nullptr).error(), Error::HttpFailure);
    EXPECT_EQ(watch->head("/personal/none", nullptr).error(), Error::NotFound);
    const size_t sent = watch->requestCount();
    EXPECT_EQ(watch->get(WebDav::Path(), nullptr).error(), Error::NotFound);
    EXPECT_EQ(watch->get("/personal", cancelled).error(), Error::Cancelled);
    EXPECT_EQ(watch->requestCount(), sent);

    // A folder's delete takes its subtree.
    WebDav::Client client(watch, nullptr);
    // With true the missing folders f and g are made on the way; a plain PUT below a missing
    // folder is answered NotFound, as above.
    ASSERT_FALSE(client.putData("/personal/f/g/a.sbc", bytesOf("a"), true).hasError());
    ASSERT_FALSE(watch->deleteResource("/personal/f", nullptr).hasError());
    EXPECT_EQ(watch->tree(), (std::map<std::string, std::string>{{"/personal", "<folder>"}}));
}

// A streamed upload is read whole on each attempt; the watch's answer reaches
// the body's proxy, so that an upload whose last answer was lost is known to
// have gone out whole.
TEST(InMemoryWatchTest, StreamedUploadsAreReadWholeOnEachAttempt) {
    const std::string bytes(10000, 's');
    auto watch = InMemoryWatch::create();
    // This rule takes the first matching PUT only, which is the first attempt at a.sbc. Its turn
    // is past when lost.sbc is sent, so the second rule answers there, and that one stores the
    // body.
    watch->failRequest("PUT", "/personal/f/*.sbc", Answer::lost(), 1);
    watch->failRequest("PUT", "/personal/f/lost.sbc", Answer::lost(true));
    watch->addFolder("/personal/f");

    auto memory = std::make_shared<testsupport::MemoryStream>(bytes, 4096);
    auto retried = std::make_shared<Music::WholeBodyStream>(memory);
    const auto put = watch->putStreamed("/personal/f/a.sbc", retried, nullptr);
    ASSERT_FALSE(put.hasError());
    EXPECT_EQ(put.value(), bytes.size());
    EXPECT_EQ(memory->opens(), 2);
    EXPECT_EQ(memory->closes(), 2);
    // The first answer was lost but the second was a 201, and the last one decides, so no size is
    // kept. The upload to lost.sbc below never gets an answer and keeps 10000, the size of one
    // body and not the sum of its attempts.
    EXPECT_FALSE(retried->sentWhole());
    EXPECT_EQ(watch->fileContent("/personal/f/a.sbc"), bytes);
    const auto requests = watch->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.bodySize, bytes.size());
        EXPECT_EQ(request.bodyDigest, InMemoryWatch::bodyDigest(bytes));
    }
    // Attempts count from 1, and a lost answer is logged with status 0.
    EXPECT_EQ(requests[1].attempt, 2);
    EXPECT_EQ(requests[0].status, 0);
    EXPECT_EQ(requests[1].status, 201);

    auto lost = std::make_shared<Music::WholeBodyStream>(std::make_shared<testsupport::MemoryStream>(bytes, 4096));
    EXPECT_EQ(watch->putStreamed("/personal/f/lost.sbc", lost, nullptr).error(), Error::ConnectionFailure);
    EXPECT_EQ(lost->sentWhole(), bytes.size());
    EXPECT_EQ(watch->fileContent("/personal/f/lost.sbc"), bytes);

    // A body the client gives up halfway is logged cut off and not stored.
    watch->forgetRequests();
    const auto failing = std::make_shared<testsupport::MemoryStream>(bytes, 4096, 8192);
    EXPECT_EQ(watch->putStreamed("/personal/f/b.sbc", failing, nullptr).error(), Error::TransferFailed);
    // A count of 4096 goes on and anything above it cancels, so the upload is stopped after it has
    // begun.
    const auto stop = [](uint32_t read) {
        return read > 4096 ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    };
    const auto whole = std::make_shared<testsupport::MemoryStream>(bytes, 4096);
    EXPECT_EQ(watch->putStreamed("/personal/f/c.sbc", whole, stop).error(), Error::Cancelled);
    // One line for each file also shows that neither a failed body nor a cancelled upload is tried
    // again.
    EXPECT_EQ(received(*watch), (Strings{"PUT /personal/f/b.sbc", "PUT /personal/f/c.sbc"}));
    for (const auto& request : watch->requests())
        EXPECT_FALSE(request.complete);
    EXPECT_FALSE(watch->exists("/personal/f/b.sbc"));
    EXPECT_FALSE(watch->exists("/personal/f/c.sbc"));
}

// Rules count the requests matching their method and path and answer their
// occurrence; the hook sees every request first and may take it over.
TEST(InMemoryWatchTest, FaultsAnswerTheRequestsTheyChoose) {
    auto watch = InMemoryWatch::create();
    watch->addFile("/personal/fa/playlist.jspf", "a");
    watch->addFile("/personal/fb/playlist.jspf", "b");
    watch->addFile("/outside", "o");
    // The GETs of fa, fb, fa, fb count 1 to 4 for this rule, so it answers the first request for
    // fb with 403. The second request for fb is past its turn and falls to the 404 rule, whose
    // empty method matches any.
    watch->failRequest("GET", "/personal/*/playlist.jspf", Answer::withStatus(403), 2);
    watch->addFault({"", InMemoryWatch::pathUnder("/personal/fb"), 0, Answer::withStatus(404)});
    watch->failRequest("", "/outside", Answer::withStatus(403));
    std::vector<size_t> seen;
    watch->setHook([&seen](const InMemoryWatch::Request& request) -> std::optional<Answer> {
        seen.push_back(request.index);
        // The rule for this path says 403, so the InsufficientStorage expected below can only come
        // from the hook.
        if (request.path == "/outside")
            return Answer::withStatus(507);
        return std::nullopt;
    });

    const auto errorOf = [&watch](const std::string& path) -> std::optional<Error> {
        const auto got = watch->get(path, nullptr);
        return got.hasError() ? std::optional<Error>(got.error()) : std::nullopt;
    };
    EXPECT_EQ(errorOf("/personal/fa/playlist.jspf"), std::nullopt);
    // The second matching GET: the first rule added answers it.
    EXPECT_EQ(errorOf("/personal/fb/playlist.jspf"), Error::HttpFailure);
    EXPECT_EQ(errorOf("/personal/fa/playlist.jspf"), std::nullopt);
    EXPECT_EQ(errorOf("/personal/fb/playlist.jspf"), Error::NotFound);
    EXPECT_EQ(errorOf("/outside"), Error::InsufficientStorage);
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2, 3, 4}));
    // The two failures for fb and the hook's answer for /outside make three; requests the hook
    // lets through to a normal answer are not counted.
    EXPECT_EQ(watch->faultsAnswered(), 3u);

    // Takes away the hook along with the rules: the next request succeeds and seen stays at five.
    watch->clearFaults();
    EXPECT_EQ(errorOf("/outside"), std::nullopt);
    EXPECT_EQ(seen.size(), 5u);
}

// A listing may name a child that is not there or leave one out, and a GET
// may bring half a file or another body; with case folded, "F1" and "f1" are one folder,
// listed as it was made; listings may put the playlist file first.
TEST(InMemoryWatchTest, ListingsBodiesAndNamesAsTheWatchGivesThem) {
    auto watch = InMemoryWatch::create();
    WebDav::Client client(watch, nullptr);
    watch->addFile("/personal/f/a.sbc", "0123456789");
    watch->addFile("/personal/f/playlist.jspf", "{}");
    watch->failRequest("PROPFIND", "/personal/f", Answer::listingWithGhost("ghost.sbc"), 1);
    // Each rule counts for itself, including requests another rule answered, so 2 means the second
    // listing of the folder. The third listing is past both rules and differs only in its order.
    watch->failRequest("PROPFIND", "/personal/f", Answer::listingWithout("a.sbc"), 2);
    watch->failRequest("GET", "/personal/f/a.sbc", Answer::truncatedBody(), 1);
    watch->failRequest("GET", "/personal/f/a.sbc",
                       Answer::changedBody([](const std::string& bytes) { return bytes.substr(5) + "!"; }), 2);
    EXPECT_EQ(childPaths(client, "/personal/f"),
              (Strings{"/personal/f/a.sbc", "/personal/f/playlist.jspf", "/personal/f/ghost.sbc"}));
    EXPECT_EQ(childPaths(client, "/personal/f"), Strings{"/personal/f/playlist.jspf"});
    watch->setListingOrder(InMemoryWatch::playlistFilesFirst());
    EXPECT_EQ(childPaths(client, "/personal/f"), (Strings{"/personal/f/playlist.jspf", "/personal/f/a.sbc"}));
    // Half of the ten bytes arrives as a success, so only the content tells that the body was cut.
    // The second GET drops five bytes and adds one, giving 56789!, and the stored file keeps its
    // ten.
    const auto half = client.get("/personal/f/a.sbc");
    ASSERT_FALSE(half.hasError());
    EXPECT_EQ(std::string(half.value().body.begin(), half.value().body.end()), "01234");
    const auto changed = client.get("/personal/f/a.sbc");
    ASSERT_FALSE(changed.hasError());
    EXPECT_EQ(std::string(changed.value().body.begin(), changed.value().body.end()), "56789!");
    EXPECT_EQ(watch->fileContent("/personal/f/a.sbc"), std::string("0123456789"));

    InMemoryWatch::Options options;
    options.foldCase = true;
    auto folded = InMemoryWatch::create(options);
    WebDav::Client foldedClient(folded, nullptr);
    ASSERT_FALSE(foldedClient.makeFolders("/personal/F1").hasError());
    ASSERT_FALSE(foldedClient.makeFolders("/personal/f1").hasError());
    ASSERT_FALSE(foldedClient.putData("/personal/f1/a.sbc", bytesOf("a"), false).hasError());
    // Making F1 took the first three requests. Making f1 sent one PROPFIND, which found the folder
    // under its other spelling, so nothing more was made. The log keeps the spelling asked for,
    // while the listing and the tree keep the one first made.
    EXPECT_EQ(received(*folded, 3), (Strings{"PROPFIND /personal/f1", "PUT /personal/f1/a.sbc"}));
    EXPECT_EQ(childPaths(foldedClient, "/personal/f1"), Strings{"/personal/F1/a.sbc"});
    const std::map<std::string, std::string> made{
        {"/personal", "<folder>"}, {"/personal/F1", "<folder>"}, {"/personal/F1/a.sbc", "a"}};
    EXPECT_EQ(folded->tree(), made);
}

}  // namespace
