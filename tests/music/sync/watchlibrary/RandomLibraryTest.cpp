#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/watchlibrary/LibraryCheck.h"
#include "tests/peers/InMemoryWatch.h"
#include "tests/support/TestSupport.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using librarycheck::CaseReport;
using librarycheck::Choices;

// The cases a CI run tries: about fifty seconds under the sanitizers on one
// core, which with the choice check's default series stays within two
// minutes of processor time. MOVARO_LIBRARY_CASES asks for more, MOVARO_LIBRARY_SEED for one case
// (or, with MOVARO_LIBRARY_CASES, the first of a series). The series runs as
// tests of a few dozen cases each, so that no one test outlasts the watchdog
// on a busy machine, however long the series.
constexpr uint64_t kCiCases = 600;
constexpr uint64_t kCasesPerTest = 50;

const librarycheck::KnownOpenSeed* knownSeed(uint64_t seed) {
    for (const librarycheck::KnownOpenSeed& known : librarycheck::knownOpenSeeds()) {
        if (known.seed == seed)
            return &known;
    }
    return nullptr;
}

// A playlist of a small library, in a folder of its own named after it,
// whose files (k<name>, k<name>2, ...) its playlist file lists.
librarycheck::PlaylistSpec playlistOfItsOwn(const std::string& name, int files) {
    librarycheck::PlaylistSpec spec;
    spec.name = name;
    spec.folder = "/personal/" + name;
    spec.identity = Music::PlaylistIdentity("machine", name, "database");
    for (int file = 1; file <= files; ++file)
        spec.keys.push_back("k" + name + (file == 1 ? "" : std::to_string(file)));
    spec.listed = spec.keys;
    return spec;
}

uint64_t fromEnvironment(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

bool singleCase() { return std::getenv("MOVARO_LIBRARY_SEED") && !std::getenv("MOVARO_LIBRARY_CASES"); }

// The first seed and the number of cases of each test of the series.
struct SeedRange {
    uint64_t first = 1;
    uint64_t cases = 0;
};

std::vector<SeedRange> seedRanges() {
    const uint64_t first = fromEnvironment("MOVARO_LIBRARY_SEED", 1);
    const uint64_t cases = fromEnvironment("MOVARO_LIBRARY_CASES", singleCase() ? 1 : kCiCases);
    std::vector<SeedRange> ranges;
    for (uint64_t done = 0; done < cases; done += kCasesPerTest)
        ranges.push_back({first + done, std::min(kCasesPerTest, cases - done)});
    return ranges;
}

class SeededLibraryTest : public testing::TestWithParam<SeedRange> {};

// Random libraries on an in-memory watch, each read and synced with random
// faults, then synced again without: no playlist is lost, SUCCESS only for
// a library whole as the user chose it, the reservation is what the watch
// holds, nothing outside the music root is touched, and the healthy run
// heals without sending a file twice. A case that breaks a promise not yet
// known to be open prints its seed, how to run it alone, and what it found.
TEST_P(SeededLibraryTest, KeepsTheLibrarysPromises) {
    const bool single = singleCase();
    const uint64_t first = GetParam().first;
    const uint64_t cases = GetParam().cases;
    // A web API for each test: the sync's reservation call keeps what it
    // learnt of the web API in the test's own folder.
    librarycheck::PostedReservation reservation;
    ASSERT_TRUE(reservation.start()) << "the stand-in web API did not start";
    std::map<std::string, int> knownHits;
    int failing = 0;
    for (uint64_t seed = first; seed < first + cases; ++seed) {
        Choices choices = Choices::fromSeed(seed);
        const CaseReport report = librarycheck::runCase(choices, testsupport::root(), reservation);
        for (const CaseReport::Found& found : report.found) {
            if (found.known)
                ++knownHits[std::string(found.known->invariant) + " [" + found.known->trait + "]: " + found.known->cause];
        }
        if (single)
            std::cout << "seed " << seed << "\n" << report.trace();
        if (report.hasNewFault() && knownSeed(seed)) {
            ++knownHits[knownSeed(seed)->cause];
            continue;
        }
        if (report.hasNewFault())
            std::cout << "seed " << seed << ": " << report.summary() << "\n";
        // The first cases are told whole; the rest by their summary line.
        if (report.hasNewFault() && ++failing <= 20) {
            ADD_FAILURE() << "seed " << seed << " breaks a promise; run it alone with MOVARO_LIBRARY_SEED=" << seed
                          << " music_sync_library_tests --gtest_filter='*SeededLibraryTest.*'\n"
                          << report.describe();
        }
    }
    std::cout << cases << " cases from seed " << first << ", " << failing << " with a new fault\n";
    for (const auto& hit : knownHits)
        std::cout << "  known open, " << hit.second << " times: " << hit.first << "\n";
}

// The cases whose names need percent-encoding that also go to a watch over
// HTTP: each costs a connection and real requests.
constexpr int kCasesOverHttp = 12;

// Folder names with spaces, letters outside ASCII and percent signs reach a
// watch over HTTP through the program's own requests: their paths
// percent-encoded by its request layer and decoded by the stand-in watch,
// its listings' hrefs read back by its own reader. A healthy run makes each
// such library whole as chosen, and loses nothing.
TEST(RandomLibraryTest, EncodedNamesReachTheWatchThroughTheRealRequests) {
    // A web API of its own: the sync's reservation call remembers what it
    // posted for the cases before.
    librarycheck::PostedReservation posted;
    ASSERT_TRUE(posted.start());
    int ran = 0;
    for (uint64_t seed = 1; ran < kCasesOverHttp && seed < 2000; ++seed) {
        Choices choices = Choices::fromSeed(seed);
        const librarycheck::LibraryCase library = librarycheck::makeCase(choices);
        const std::string& folder = library.playlists.front().folder;
        // The stand-in watch over HTTP does not fold letter case.
        if (library.foldCase || folder.find_first_of(" %") == std::string::npos)
            continue;
        ++ran;
        const auto placed = testpeers::InMemoryWatch::create(librarycheck::watchOptions(library));
        const std::string recordPath = testsupport::rootPath("encoded" + std::to_string(seed) + ".uploads");
        auto record = std::make_shared<Music::UploadRecord>(recordPath);
        librarycheck::placeOnWatch(library, *placed, *record, recordPath);
        synctest::WatchFixture fixture;
        ASSERT_TRUE(fixture.open(synctest::Transport::Plain));
        for (const auto& node : placed->tree("/")) {
            if (node.second == "<folder>")
                fixture.watch.addFolder(node.first);
            else
                fixture.watch.addFile(node.first, node.second);
        }
        WebDav::Client client = fixture.client();
        const auto found = librarycheck::runHealthyThrough(
            library, client, [&fixture] { return fixture.watch.tree("/"); }, record, posted);
        for (const librarycheck::Violation& violation : found) {
            ADD_FAILURE() << "seed " << seed << ": " << violation.invariant << ": " << violation.detail << "\n"
                          << library.describe();
        }
    }
    EXPECT_EQ(ran, kCasesOverHttp);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeededLibraryTest, testing::ValuesIn(seedRanges()),
                         [](const testing::TestParamInfo<SeedRange>& info) {
                             return "from" + std::to_string(info.param.first);
                         });

// The same seed makes the same case, with the same faults and findings.
TEST(RandomLibraryTest, ASeedMakesTheSameCaseEveryTime) {
    librarycheck::PostedReservation posted;
    ASSERT_TRUE(posted.start());
    for (uint64_t seed : {7u, 8u, 9u}) {
        Choices once = Choices::fromSeed(seed);
        Choices again = Choices::fromSeed(seed);
        EXPECT_EQ(librarycheck::runCase(once, testsupport::root(), posted).describe(),
                  librarycheck::runCase(again, testsupport::root(), posted).describe());
    }
}

// The audit sees each broken promise in a small library, and passes what is
// allowed: "Kept" (chosen) and "Gone" (unticked) in folders of their own.
TEST(RandomLibraryTest, TheAuditTellsABrokenPromiseFromAnAllowedChange) {
    using librarycheck::PhaseRecord;
    using librarycheck::Tree;
    librarycheck::LibraryCase library;
    for (const char* name : {"Kept", "Gone"}) {
        librarycheck::PlaylistSpec spec = playlistOfItsOwn(name, 1);
        // The master names only the chosen playlist.
        spec.entry = spec.name == "Kept" ? librarycheck::PlaylistSpec::Entry::Plain
                                         : librarycheck::PlaylistSpec::Entry::None;
        library.playlists.push_back(spec);
    }
    library.chosen = {"machine:Kept:database"};
    library.unticked = {"machine:Gone:database"};
    auto watch = testpeers::InMemoryWatch::create();
    Music::UploadRecord record(testsupport::rootPath("audit.uploads"));
    librarycheck::placeOnWatch(library, *watch, record);
    const Tree placed = watch->tree();

    struct Row {
        const char* name;
        std::function<void(Tree& after)> change;
        const char* found;  // the invariant broken; empty: none
    };
    const Row rows[] = {
        {"the chosen playlist deleted", [](Tree& after) { after.erase("/personal/Kept/playlist.jspf"); },
         "deleted playlist"},
        {"a file it lists deleted", [](Tree& after) { after.erase("/personal/Kept/kKept.sbc"); },
         "deleted listed file"},
        {"the unticked playlist deleted",
         [](Tree& after) {
             after.erase("/personal/Gone/playlist.jspf");
             after.erase("/personal/Gone/kGone.sbc");
         },
         ""},
    };
    for (const Row& row : rows) {
        PhaseRecord phase;
        phase.before = placed;
        phase.after = placed;
        row.change(phase.after);
        std::vector<librarycheck::Violation> found;
        librarycheck::checkDeletes(library, phase, found);
        EXPECT_EQ(found.empty() ? std::string() : found.front().invariant, row.found) << row.name;
    }

    // The library as placed is whole and named once the unticked playlist
    // is gone; a master that does not name the chosen one is no success.
    Tree whole = placed;
    whole.erase("/personal/Gone/playlist.jspf");
    whole.erase("/personal/Gone/kGone.sbc");
    std::vector<librarycheck::Violation> found;
    librarycheck::checkSuccess(library, whole, found);
    for (const auto& violation : found)
        ADD_FAILURE() << violation.invariant << ": " << violation.detail;
    Tree unnamed = whole;
    unnamed["/personal/playlists.jspf"] = "{\"playlist\":{\"track\":[]}}";
    found.clear();
    librarycheck::checkSuccess(library, unnamed, found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().invariant, "false success");

    // A master written over after its reading answered 404 breaks a
    // promise; after a request for the file itself answered 404, it does not.
    const auto request = [](const char* method, int depth, int status) {
        testpeers::InMemoryWatch::LoggedRequest logged;
        logged.method = method;
        logged.path = "/personal/playlists.jspf";
        logged.depth = depth;
        logged.status = status;
        return logged;
    };
    PhaseRecord overwritten;
    overwritten.before = placed;
    overwritten.requests = {request("GET", -1, 404), request("PUT", -1, 204)};
    found.clear();
    librarycheck::checkMasterWrites(overwritten, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().invariant, "wrote over an unread master");
    overwritten.requests.insert(overwritten.requests.begin() + 1, request("PROPFIND", 0, 404));
    found.clear();
    librarycheck::checkMasterWrites(overwritten, found);
    EXPECT_TRUE(found.empty());

    PhaseRecord outside;
    outside.requests.resize(1);
    outside.requests[0].method = "DELETE";
    outside.requests[0].path = "/personal";
    found.clear();
    librarycheck::checkRequestsInRoot(outside, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().invariant, "outside the music root");

    // A playlist file written over is one the phase read first, or none.
    PhaseRecord overwrite;
    overwrite.before = placed;
    overwrite.requests.resize(2);
    for (auto& request : overwrite.requests) {
        request.path = "/personal/Kept/playlist.jspf";
        request.carriedOut = true;
    }
    overwrite.requests[0].method = "GET";
    overwrite.requests[0].status = 200;
    overwrite.requests[1].method = "PUT";
    overwrite.requests[1].status = 204;
    found.clear();
    librarycheck::checkNoWriteOverUnread(overwrite, false, found);
    EXPECT_TRUE(found.empty());
    overwrite.requests.erase(overwrite.requests.begin());
    librarycheck::checkNoWriteOverUnread(overwrite, false, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().invariant, "wrote over an unread playlist file");
}

// The check's run posts the reservation after each operation, as the sync
// posts it, not only after its reading back: a run cut before that reading
// leaves a figure that counts what it sent. The next connection, which
// cannot list a folder and so keeps the figure it finds, then posts no less
// than the watch holds.
TEST(RandomLibraryTest, ARunCutBeforeItsReadingBackLeavesAReservationOfWhatItSent) {
    using testpeers::InMemoryWatch;
    librarycheck::LibraryCase library;
    for (const char* name : {"Kept", "Other"})
        library.playlists.push_back(playlistOfItsOwn(name, 2));
    // The run sends the file of the chosen playlist that the watch lacks.
    library.playlists.front().missingAudio = {"kKept2"};
    library.chosen = {"machine:Kept:database"};
    auto watch = InMemoryWatch::create();
    auto record = std::make_shared<Music::UploadRecord>(testsupport::rootPath("cut.uploads"));
    librarycheck::placeOnWatch(library, *watch, *record);
    const auto otherNeverListed = [&watch] {
        watch->failRequest("PROPFIND", "/personal/Other", InMemoryWatch::Answer::withStatus(403));
    };
    otherNeverListed();
    // The reading back cannot list the root.
    int rootListings = 0;
    watch->setHook([&rootListings](const InMemoryWatch::Request& request) -> std::optional<InMemoryWatch::Answer> {
        if (request.method == "PROPFIND" && request.path == "/personal" && ++rootListings > 1)
            return InMemoryWatch::Answer::withStatus(403);
        return std::nullopt;
    });
    WebDav::Client client(watch, nullptr);
    librarycheck::PostedReservation reservation;
    ASSERT_TRUE(reservation.start());
    librarycheck::runHealthyThrough(library, client, [&watch] { return watch->tree(); }, record, reservation);
    ASSERT_TRUE(watch->exists("/personal/Kept/kKept2.sbc"));
    ASSERT_GT(rootListings, 1);

    watch->clearFaults();
    otherNeverListed();
    const auto next = Music::PersonalMusicCache::create();
    next->setUploadRecord(record);
    ASSERT_FALSE(next->update(client).hasError());
    const librarycheck::PostedReservation::Posted posted = reservation.post(*next);
    EXPECT_FALSE(posted.exact);
    EXPECT_GE(posted.bytes, librarycheck::LibraryView::of(watch->tree()).heldBytes);
}

}  // namespace
