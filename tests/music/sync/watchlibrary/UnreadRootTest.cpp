#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/watchlibrary/AlphaBetaWatch.h"
#include "tests/peers/InMemoryWatch.h"
#include "tests/support/TestSupport.h"

#include "music/sync/jspf/MasterPlaylist.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/LibraryReadBack.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RunVerdict.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace unreadlibrary {
namespace {

// The music root and its master playlist, as the answers about them may
// contradict what a reading listed.
class UnreadRootTest : public AlphaBetaWatchTest {};

// A music root that answers 404 while its master playlist answers, naming
// playlists or none, is no empty watch: the reading fails, and what the
// library held stays. Without a master playlist either, the watch holds no
// library. A master that answers 200 with no body answers too.
TEST_F(UnreadRootTest, ARootAnswering404WhileItsMasterAnswersIsUnread) {
    const Tree before = watch->tree();
    auto cache = PersonalMusicCache::create();
    ASSERT_FALSE(cache->update(client).hasError());

    watch->failRequest("PROPFIND", "/personal", Answer::withStatus(404));
    const size_t from = watch->requestCount();
    const auto reread = cache->update(client);
    ASSERT_TRUE(reread.hasError());
    EXPECT_EQ(reread.error(), WebDav::Error::NotFound);
    EXPECT_FALSE(cache->isWhole());
    EXPECT_EQ(cache->loadedPlaylists().size(), 2u);
    EXPECT_FALSE(cache->flush(client).hasError());
    EXPECT_EQ(writesSince(*watch, from), Strings());

    auto fresh = PersonalMusicCache::create();
    EXPECT_TRUE(fresh->update(client).hasError());
    EXPECT_FALSE(fresh->isLoaded());
    EXPECT_EQ(watch->tree(), before);

    // A master that answers 200 with no body is there all the same.
    watch->failRequest("GET", "/personal/playlists.jspf", Answer::withStatus(200), 1);
    auto answeredEmpty = PersonalMusicCache::create();
    EXPECT_TRUE(answeredEmpty->update(client).hasError());
    EXPECT_FALSE(answeredEmpty->isLoaded());
    EXPECT_EQ(watch->tree(), before);

    const std::string unnamed =
        synctest::text(Music::JSPF::writeMasterPlaylist(std::make_shared<Music::MasterPlaylist>(), "/personal"));
    watch->addFile("/personal/playlists.jspf", unnamed);
    auto namingNone = PersonalMusicCache::create();
    EXPECT_TRUE(namingNone->update(client).hasError());
    EXPECT_FALSE(namingNone->isLoaded());
    Tree withUnnamed = before;
    withUnnamed["/personal/playlists.jspf"] = unnamed;
    EXPECT_EQ(watch->tree(), withUnnamed);

    watch->clearFaults();
    watch->remove("/personal");
    auto empty = PersonalMusicCache::create();
    ASSERT_FALSE(empty->update(client).hasError());
    EXPECT_TRUE(empty->isWhole());
    EXPECT_TRUE(empty->loadedPlaylists().empty());
}

// A root and a master that both answer 404 after a reading that listed the
// root contradict it: nothing of the program deletes the root. The reading
// fails, and the library keeps what it held, Alpha and Beta. A failure of
// another kind in between says nothing of the root. Nor does a second 404
// while the watch answers the root's making with 405, as a watch that holds
// it; one that makes it agrees with the first: the reading goes through.
TEST_F(UnreadRootTest, ARootTheLastReadingListedIsNotGoneOnOne404) {
    auto cache = PersonalMusicCache::create();
    ASSERT_FALSE(cache->update(client).hasError());
    watch->failRequest("PROPFIND", "/personal", Answer::withStatus(500));
    EXPECT_TRUE(cache->update(client).hasError());
    watch->clearFaults();

    watch->failRequest("PROPFIND", "/personal", Answer::withStatus(404));
    watch->failRequest("GET", "/personal/playlists.jspf", Answer::withStatus(404));
    const size_t from = watch->requestCount();
    EXPECT_TRUE(cache->update(client).hasError());
    EXPECT_FALSE(cache->isWhole());
    EXPECT_EQ(cache->loadedPlaylists().size(), 2u);
    EXPECT_EQ(writesSince(*watch, from), Strings());

    EXPECT_TRUE(cache->update(client).hasError());
    EXPECT_EQ(cache->loadedPlaylists().size(), 2u);
    watch->failRequest("MKCOL", "/personal", Answer::withStatus(201), 1);
    EXPECT_FALSE(cache->update(client).hasError());
}

// A root and a master that both answer 404 contradict what the library
// knows of the watch without a reading: the playlists the screens were last
// shown, a folder the record says this computer sent files into, or one the
// notes of an earlier connection's reading tell of, read whole, listed
// while its playlist file answered 403, not listed at all, or only shown by
// the root's listing of a reading the master's failure cut short. The reading fails, and Alpha waits
// in its folder; taken for an empty watch, the library had every playlist
// sent again into a new folder beside the one still there, and the
// reservation left out the room of the folder, whose removal an untick never
// carried out. A second reading that finds the same, with the root's making
// answered as by a watch without it, agrees with the first: the watch holds
// no library, and the library nothing; answered 405, the root is there, and
// the library stays unread.
TEST_F(UnreadRootTest, ARootAndMasterAnswering404AgainstWhatTheLibraryKnowsAreUnread) {
    enum Known { LastShown, Recorded, NotedRead, NotedListed, NotedUnread, NotedByTheRoot };
    for (const Known known : {LastShown, Recorded, NotedRead, NotedListed, NotedUnread, NotedByTheRoot}) {
        SCOPED_TRACE(known);
        auto cache = PersonalMusicCache::create();
        if (known != LastShown && known != Recorded) {
            // The program hands every connection the notes of the watch.
            const auto notes = std::make_shared<Music::FolderNotes>();
            auto earlier = PersonalMusicCache::create();
            earlier->setFolderNotes(notes);
            if (known == NotedListed)
                watch->failRequest("GET", "/personal/fa/playlist.jspf", Answer::withStatus(403), 1);
            if (known == NotedUnread)
                watch->failRequest("PROPFIND", "/personal/fa", Answer::withStatus(403), 1);
            if (known == NotedByTheRoot)
                watch->failRequest("GET", "/personal/playlists.jspf", Answer::withStatus(507), 1);
            ASSERT_EQ(earlier->update(client).hasError(), known == NotedByTheRoot);
            ASSERT_EQ(earlier->holdsUnreadFolders(), known == NotedListed || known == NotedUnread);
            cache->setFolderNotes(notes);
        }
        if (known == LastShown) {
            auto earlier = PersonalMusicCache::create();
            ASSERT_FALSE(earlier->update(client).hasError());
            cache->setLastShown(earlier->loadedPlaylists());
        }
        if (known == Recorded) {
            auto record = std::make_shared<Music::UploadRecord>(testsupport::rootPath("root-uploads"));
            Music::UploadRecord::Upload upload;
            upload.path = "/personal/fa/k1.sbc";
            upload.size = 5;
            upload.key = "k1";
            upload.playlistName = alpha->description.name;
            upload.identity = alpha->description.identity;
            record->append(upload);
            cache->setUploadRecord(record);
        }
        watch->failRequest("PROPFIND", "/personal", Answer::withStatus(404));
        watch->failRequest("GET", "/personal/playlists.jspf", Answer::withStatus(404));
        const size_t from = watch->requestCount();
        EXPECT_TRUE(cache->update(client).hasError());
        EXPECT_FALSE(cache->isWhole());
        EXPECT_TRUE(cache->mayBeInUnreadFolder(alpha->description));
        EXPECT_EQ(writesSince(*watch, from), Strings());
        if (known == NotedRead || known == NotedListed) {
            uint64_t audioBytes = 0;
            for (const auto& file : watch->tree("/personal")) {
                const WebDav::Path path(file.first);
                if (path.parent() != WebDav::Path("/personal") && path.fileName() != "playlist.jspf" &&
                    file.second != "<folder>")
                    audioBytes += file.second.size();
            }
            EXPECT_EQ(cache->roomBeside(cache->loadedPlaylists()).bytes, audioBytes);
        }
        // Of a folder no listing of its own showed, the room is not known.
        if (known == NotedUnread || known == NotedByTheRoot) {
            EXPECT_FALSE(cache->roomBeside(cache->loadedPlaylists()).known);
        }

        EXPECT_TRUE(cache->update(client).hasError());
        EXPECT_TRUE(cache->mayBeInUnreadFolder(alpha->description));
        watch->failRequest("MKCOL", "/personal", Answer::withStatus(201), 1);
        EXPECT_FALSE(cache->update(client).hasError());
        EXPECT_TRUE(cache->loadedPlaylists().empty());
        watch->clearFaults();
    }
}

// A root and a master that both answer 404, and the root's making answered
// as by a watch without it, read as a watch without a library, the truth or
// not, but the master they hid is not written over.
// Written over, it named only the copy of Alpha that the run sent into a
// folder of its own; the next reading kept that copy and deleted the one the
// master had named, with a whole file the copy lacks, which was then sent
// again. The flush fails instead, and the next reading keeps the named copy.
TEST_F(UnreadRootTest, AMasterHiddenByA404IsNotWrittenOver) {
    const Tree before = watch->tree();
    watch->failRequest("PROPFIND", "/personal", Answer::withStatus(404), 1);
    watch->failRequest("GET", "/personal/playlists.jspf", Answer::withStatus(404), 1);
    watch->failRequest("MKCOL", "/personal", Answer::withStatus(201), 1);
    auto cache = PersonalMusicCache::create();
    ASSERT_FALSE(cache->update(client).hasError());
    ASSERT_TRUE(cache->loadedPlaylists().empty());

    const auto copy = playlist("fn", "Alpha", {track("fn", "k1", "One")});
    watch->addFile(copy->tracks.front()->path, audio("k1"));
    cache->setPlaylist(copy);
    EXPECT_TRUE(cache->flush(client).hasError());
    EXPECT_FALSE(cache->isWhole());
    EXPECT_EQ(watch->fileContent("/personal/playlists.jspf"), before.at("/personal/playlists.jspf"));

    auto next = PersonalMusicCache::create();
    ASSERT_FALSE(next->update(client).hasError());
    EXPECT_TRUE(next->isWhole());
    EXPECT_EQ(watch->tree(), before);
}

// With the question whether the master is there answered 404 too, and the
// root's making answered 201, the four answers cannot be told from an empty
// watch: the master is written,
// naming only the copy of Alpha the run sent into a folder of its own, with
// more tracks than the original. The reading back shows the original: a copy
// made where the readings saw nothing never outranks it, named or fuller.
// The copy goes, the original keeps every file and its place in the master;
// kept instead, the original went with a file the copy lacked.
TEST_F(UnreadRootTest, ACopyMadeOverAHiddenLibraryNeverOutranksTheOriginal) {
    const Tree original = watch->tree("/personal/fa");
    watch->failRequest("PROPFIND", "/personal", Answer::withStatus(404), 1);
    watch->failRequest("GET", "/personal/playlists.jspf", Answer::withStatus(404), 1);
    watch->failRequest("PROPFIND", "/personal/playlists.jspf", Answer::withStatus(404), 1);
    watch->failRequest("MKCOL", "/personal", Answer::withStatus(201), 1);
    auto cache = PersonalMusicCache::create();
    ASSERT_FALSE(cache->update(client).hasError());
    ASSERT_TRUE(cache->loadedPlaylists().empty());

    const auto copy = playlist("fn", "Alpha", {track("fn", "k1", "One"), track("fn", "k4", "Four"),
                                               track("fn", "k5", "Five")});
    for (const Music::RemoteTrackPtr& sent : copy->tracks)
        watch->addFile(sent->path, audio(sent->key()));
    cache->setPlaylist(copy);
    ASSERT_FALSE(cache->flush(client).hasError());
    ASSERT_TRUE(watch->exists("/personal/fn/playlist.jspf"));

    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_EQ(watch->tree("/personal/fa"), original);
    EXPECT_FALSE(watch->exists("/personal/fn"));
    const auto kept = cache->loadedPlaylistWithIdentity(identityOf(alpha));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->remotePath, alpha->remotePath);
    const Music::LibraryReadBack readBack = cache->readBack();
    EXPECT_TRUE(readBack.masterAgrees);
    EXPECT_EQ(readBack.named.count(identityOf(alpha)), 1u);
}

// A master playlist the root lists that answers 404, with a body that does
// not parse, or with fewer bytes than the listing gives it, is unread, not
// absent: taken for a watch that names
// nothing, the reading weighed Beta against a fuller copy in a folder the
// master does not name, deleted Beta and wrote a master naming the copy.
// So is an older copy, naming Alpha alone, served after a listing that left
// the master out: the file's own entry, or a reading of the same library
// before that listed it, gives it more bytes; an entry answering 404
// contradicts the body. The reading fails with nothing written or deleted,
// and one that agrees keeps the copy the master names.
TEST_F(UnreadRootTest, AMasterTheRootListsIsUnreadWhenItCannotBeRead) {
    const std::string older = libraryOf({alpha}).at("/personal/playlists.jspf");
    const Answer olderCopy = Answer::changedBody([older](const std::string&) { return older; });
    enum Listing {
        Listed,
        LeftOut,
        // A reading before listed the master and met a 404 on it.
        LeftOutAfterAListing,
    };
    const struct {
        const char* name;
        Answer answer;
        Listing listing;
        std::optional<Answer> ownEntry;
    } cases[] = {
        {"answers 404", Answer::withStatus(404), Listed, std::nullopt},
        {"answers half its bytes", Answer::truncatedBody(), Listed, std::nullopt},
        {"answers 200 with no body", Answer::withStatus(200), Listed, std::nullopt},
        {"answers an older copy, unlisted", olderCopy, LeftOut, std::nullopt},
        {"answers an older copy, unlisted, its entry 404", olderCopy, LeftOut, Answer::withStatus(404)},
        {"answers an older copy, unlisted after a listing", olderCopy, LeftOutAfterAListing, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        const Tree named = held->tree("/personal/fb");
        for (const auto& entry :
             libraryOf({playlist("fz", "Beta", {track("fz", "k3", "Three"), track("fz", "k4", "Four")})})) {
            if (WebDav::Path(entry.first).isBelow("/personal/fz"))
                held->addFile(entry.first, entry.second);
        }
        const Tree before = held->tree();
        WebDav::Client reader(held, nullptr);
        auto cache = PersonalMusicCache::create();
        if (c.listing == LeftOutAfterAListing) {
            held->failRequest("GET", "/personal/playlists.jspf", Answer::withStatus(404), 1);
            ASSERT_TRUE(cache->update(reader).hasError());
            held->clearFaults();
        }
        if (c.listing != Listed)
            held->failRequest("PROPFIND", "/personal", Answer::listingWithout("playlists.jspf"));
        if (c.ownEntry)
            held->failRequest("PROPFIND", "/personal/playlists.jspf", *c.ownEntry);
        held->failRequest("GET", "/personal/playlists.jspf", c.answer);
        const auto read = cache->update(reader);
        EXPECT_TRUE(read.hasError());
        EXPECT_FALSE(cache->isWhole());
        EXPECT_EQ(writesSince(*held, 0), Strings());
        EXPECT_EQ(held->tree(), before);

        held->clearFaults();
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_EQ(held->tree("/personal/fb"), named);
        EXPECT_FALSE(held->exists("/personal/fz"));
    }
}

// A master the root's listing leaves out that answers whole, as its own
// entry gives it, is read: the listing was the answer that was wrong.
TEST_F(UnreadRootTest, AMasterTheRootLeavesOutIsReadWhenItsEntryAgrees) {
    const Tree before = watch->tree();
    watch->failRequest("PROPFIND", "/personal", Answer::listingWithout("playlists.jspf"));
    auto cache = PersonalMusicCache::create();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_TRUE(cache->isWhole());
    EXPECT_EQ(cache->loadedPlaylists().size(), 2u);
    EXPECT_EQ(watch->tree(), before);
}

// A master the root's listing leaves out that answers 404 may be there all
// the same. The reading deletes Empty, which lists no file; the flush writes
// no master while the watch shows one there, or cannot say, and the master
// the watch keeps names Empty's file, now gone. Such a master agrees with
// nothing, and the run does not pass: taken for a master naming nothing, it
// agreed with a library that holds nothing, and the run passed. A watch that
// answers that no master is there has the one written, which agrees.
TEST_F(UnreadRootTest, AMasterLeftUnwrittenAgreesWithNothing) {
    const struct {
        const char* name;
        std::optional<Answer> ownEntry;
        bool written;
    } cases[] = {
        {"its entry answers", std::nullopt, false},
        {"its entry answers 500", Answer::withStatus(500), false},
        {"its entry answers 404", Answer::withStatus(404), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({playlist("fe", "Empty", {})}));
        const std::optional<std::string> master = held->fileContent("/personal/playlists.jspf");
        held->failRequest("PROPFIND", "/personal", Answer::listingWithout("playlists.jspf"));
        held->failRequest("GET", "/personal/playlists.jspf", Answer::withStatus(404));
        if (c.ownEntry)
            held->failRequest("PROPFIND", "/personal/playlists.jspf", *c.ownEntry);
        WebDav::Client reader(held, nullptr);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        ASSERT_FALSE(held->exists("/personal/fe"));
        EXPECT_EQ(held->fileContent("/personal/playlists.jspf") == master, !c.written);

        const Music::LibraryReadBack library = cache->readBack();
        EXPECT_TRUE(library.playlists.empty());
        EXPECT_EQ(library.masterAgrees, c.written);
        EXPECT_EQ(Music::RunVerdict::decide(library, {}, {}).has_value(), !c.written);
    }
}

}  // namespace
}  // namespace unreadlibrary
