/*
 * Runs the track search on real files under the test root and checks which tracks it delivers, in
 * what order, and whether it reports completion. A test lays out files with touch(), creates an
 * operation from a list of paths and hands it to run(), which executes it on the calling thread,
 * so the outcome can be checked without waiting. The tests for callback release and for logging
 * look elsewhere: at a reference count, and at the lines a fake pipe service receives.
 */
#include "music/library/MVSearchTracksOperation.h"

#include "settings/Settings.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/PipeLogRoute.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::rootPath;

// What one run delivered.
struct SearchRun {
    // One entry per callback call, so a test can check how tracks were grouped as well as which
    // ones came.
    std::vector<std::vector<Music::LocalTrackInfo>> calls;
    // Stays false when the operation ends without calling its completion, as after a cancel.
    bool completed = false;

    std::vector<std::string> paths() const {
        std::vector<std::string> all;
        for (const auto& call : calls)
            for (const Music::LocalTrackInfo& track : call)
                all.push_back(track.path);
        return all;
    }
};

// Runs the search on this thread, as a queue worker would; the callback may
// act on the operation after each delivery.
SearchRun run(const std::shared_ptr<MVSearchTracksOperation>& operation,
        const std::function<void(MVSearchTracksOperation&)>& afterDelivery = nullptr) {
    // Both callbacks below refer to this local, so they are valid only until run() returns; the
    // same operation must not be executed again with them.
    SearchRun result;
    // The callbacks must be in place before execute(), which delivers while it runs. The operation
    // is captured as a raw pointer because a shared_ptr inside its own callback would make it keep
    // itself alive.
    operation->setTracksFoundCallback(
        [&result, &afterDelivery, raw = operation.get()](const std::shared_ptr<Operation>& from,
                                                         const std::vector<Music::LocalTrackInfo>& tracks) {
            EXPECT_EQ(from.get(), raw);
            result.calls.push_back(tracks);
            if (afterDelivery)
                afterDelivery(*raw);
        });
    operation->setCompletion([&result](const std::shared_ptr<Operation>&) { result.completed = true; });
    operation->execute();
    return result;
}

// The content is no real audio, so tests built on this depend on names and locations alone.
// Returns the full path, ready to be given to an operation or compared with a result.
std::string touch(const std::string& relative) {
    const std::string path = rootPath(relative);
    testsupport::writeFile(path, "data");
    return path;
}

TEST(MVSearchTracksOperationTest, GivenFilesAreTakenByTheirExtensionInAnyCase) {
    struct Case {
        const char* name;
        bool taken;
    };
    // The last extension decides, so "a.b.flac" is judged as flac and refused. The trailing space
    // in "blank.mp3 " is part of the extension and makes it an unknown one. The playlist types m3u
    // and wpl are refused here too.
    const Case cases[] = {
        {"song.MP3", true},  {"b.wma", true},     {"c.Wav", true},       {"d.m4a", true},
        {"e.MP2", true},     {"f.aac", true},     {"g.Ac3", true},       {"notes.txt", false},
        {"noextension", false}, {"blank.mp3 ", false}, {"list.m3u", false}, {"list.wpl", false},
        {"a.b.flac", false},
    };
    std::vector<std::string> paths;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        paths.push_back(touch(std::string("drop/") + c.name));
        if (c.taken)
            expected.push_back(paths.back());
    }

    const SearchRun result = run(MVSearchTracksOperation::create("playlist-1", paths));

    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.paths(), expected);
    for (const auto& call : result.calls)
        EXPECT_EQ(call.size(), 1u) << "each track is delivered alone";
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(result.calls.empty());
    const Music::LocalTrackInfo& first = result.calls.front().front();
    // The title is the file name without its extension, "song" from "song.MP3"; the remaining
    // fields stay empty or 0.
    EXPECT_EQ(first.metadata.title, "song");
    EXPECT_TRUE(first.metadata.artist.empty());
    EXPECT_TRUE(first.metadata.album.empty());
    EXPECT_EQ(first.metadata.duration, 0);
    EXPECT_TRUE(first.sourceId.empty());
}

TEST(MVSearchTracksOperationTest, FoldersAreWalkedWithTheirSubFoldersAndPathsKeepTheirOrder) {
    const std::string single = touch("single.mp3");
    // A set, because the order in which a folder lists its entries is not fixed. The order of the
    // given paths is, and is checked separately.
    const std::set<std::string> inFolder{touch("dropped/a.mp3"), touch("dropped/sub/b.wav"),
                                         touch("dropped/sub/deeper/c.m4a")};
    // These two lie among the tracks and must be passed over without ending the walk.
    touch("dropped/sub/list.m3u");
    touch("dropped/cover.jpg");

    const SearchRun result = run(MVSearchTracksOperation::create(
        "p", {single, rootPath("dropped"), rootPath("does/not/exist"), single}));

    EXPECT_TRUE(result.completed);
    const std::vector<std::string> paths = result.paths();
    // One for the first path, three from the folder, none from the path that does not exist, and
    // one for the repeated path.
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths.front(), single);
    EXPECT_EQ(paths.back(), single) << "the same file given twice gives two tracks";
    EXPECT_EQ(std::set<std::string>(paths.begin() + 1, paths.end() - 1), inFolder);
    // The sub-folder's files come together, where the listing met the sub-folder.
    const auto firstInSub = std::find_if(paths.begin(), paths.end(),
                                         [](const std::string& p) { return p.find("/sub/") != std::string::npos; });
    // Two files lie below sub, so the path after the first of them must be below it as well; a.mp3
    // between them would fail the check. Index 1 stays in range because single.mp3 is last in the
    // list.
    ASSERT_NE(firstInSub, paths.end());
    EXPECT_TRUE(firstInSub[1].find("/sub/") != std::string::npos);
}

TEST(MVSearchTracksOperationTest, NothingIsFoundWhereNothingExists) {
    // A missing folder, an empty path and a missing file with a supported extension are no errors:
    // the run still completes.
    const SearchRun result = run(MVSearchTracksOperation::create("p", {rootPath("missing"), "", rootPath("missing.mp3")}));
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(result.calls.empty());
}

TEST(MVSearchTracksOperationTest, CancellingDuringAFolderWalkStopsDeliveryAndCompletion) {
    for (int i = 0; i < 5; ++i)
        touch("many/t" + std::to_string(i) + ".mp3");
    const std::string later = touch("later.mp3");

    // The cancel has to end both the walk through the five files and the loop over the given
    // paths; otherwise later.mp3 would still be delivered.
    auto operation = MVSearchTracksOperation::create("p", {rootPath("many"), later});
    const SearchRun result = run(operation, [](MVSearchTracksOperation& op) { op.cancel(); });

    ASSERT_EQ(result.calls.size(), 1u) << "the track delivered before the cancel stays delivered";
    EXPECT_FALSE(result.completed);
    EXPECT_TRUE(operation->isCancelled());
}

TEST(MVSearchTracksOperationTest, CancelledBeforeTheRunDeliversNothing) {
    auto operation = MVSearchTracksOperation::create("p", {touch("a.mp3")});
    // The state set here must survive until execute(), which then has to return without calling
    // either callback.
    operation->cancel();
    const SearchRun result = run(operation);
    EXPECT_TRUE(result.calls.empty());
    EXPECT_FALSE(result.completed);
}

TEST(MVSearchTracksOperationTest, AFolderLinkLoopEnds) {
    const std::string track = touch("loop/a.mp3");
    // The link points back to its own parent, so a walk that follows it blindly would go through
    // loop/again/again without end. The track must also come once, under its direct path and not
    // again through the link.
    std::filesystem::create_directory_symlink(rootPath("loop"), rootPath("loop/again"));

    const SearchRun result = run(MVSearchTracksOperation::create("p", {rootPath("loop")}));

    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.paths(), std::vector<std::string>{track});
}

TEST(MVSearchTracksOperationTest, CarriesItsPlaylistIdAndReleasesTheCallbackAfterTheRun) {
    auto operation = MVSearchTracksOperation::create("playlist-7", {touch("a.mp3")});
    // Serves as counter and as probe: the callback owns a copy, so the use count tells whether the
    // operation still holds the callback.
    auto receiver = std::make_shared<int>(0);
    operation->setTracksFoundCallback(
        [receiver](const std::shared_ptr<Operation>& from, const std::vector<Music::LocalTrackInfo>& tracks) {
            EXPECT_EQ(std::static_pointer_cast<MVSearchTracksOperation>(from)->playlistId(), "playlist-7");
            *receiver += static_cast<int>(tracks.size());
        });
    operation->execute();
    EXPECT_EQ(*receiver, 1);
    // Back to the test's own reference although the operation still exists, so execute() itself
    // has dropped the callback.
    EXPECT_EQ(receiver.use_count(), 1);
    EXPECT_EQ(operation->playlistId(), "playlist-7");
}

TEST(MVSearchTracksOperationTest, SkippedItemsAreLoggedAsWarnings) {
    // The service must be listening before the logger can connect, and the logger must be
    // connected before the search, or early lines would be missing from the exact comparison
    // below.
    testpeers::FakeSyncService service(Settings::instance().getPipeName());
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(testsupport::waitForPipeLogger());
    const std::string notes = touch("notes.txt");
    const std::string missing = rootPath("missing");

    run(MVSearchTracksOperation::create("p", {notes, missing}));
    // Written after the search, so once it is the last line received, the lines of the search have
    // arrived before it.
    logError("marker");
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto lines = service.logLines();
        return !lines.empty() && lines.back().text == "marker";
    }));

    struct Expected {
        std::string text;
        int type;
    };
    // Type 1 appears just for the unsupported extension. A missing path is treated as a folder to
    // search and gives ordinary type 0 lines.
    const Expected expected[] = {
        {"[MVSearchTracksOperation] search", 0},
        {"[MVSearchTracksOperation] Item path '" + notes + "'", 0},
        {"[MVSearchTracksOperation] Extension is not supported of item at path '" + notes + "'", 1},
        {"[MVSearchTracksOperation] Item path '" + missing + "'", 0},
        {"[MVSearchTracksOperation] Searching tracks in folder '" + missing + "'", 0},
        {"[MVSearchTracksOperation] completed", 0},
    };
    const auto lines = service.logLines();
    // One more than expected for the marker. Asserted, because the loop indexes both lists.
    ASSERT_EQ(lines.size(), std::size(expected) + 1);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].text);
        EXPECT_EQ(lines[i].type, expected[i].type) << lines[i].text;
    }
}

}  // namespace
