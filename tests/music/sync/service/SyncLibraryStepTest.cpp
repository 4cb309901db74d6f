#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "tests/support/TestSupport.h"

#include "music/library/RemotePlaylist.h"
#include "music/sync/tracker/Tracker.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace synctest {
namespace {

// The watch holds "Old" and "Kept"; the user unticks "Old" and ticks
// "Fresh", and the watch answers one step of its library's work the same
// way every time it comes. A run says it succeeded only when the library
// on the watch is whole; whatever it ends with, the reservation of room
// matches what the watch holds, no playlist is on it twice, and the next
// run without the fault leaves the library whole and synced.
class SyncLibraryTest : public SyncEndToEndTest {
protected:
    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto tracks = makeTracks({{"A", "wav", 2}, {"B", "mp3", 2}, {"C", "m4a", 2}, {"D", "wav", 2}});
        ASSERT_EQ(tracks.size(), 4u);
        old = playlist("Old", {tracks[0], tracks[1]});
        kept = playlist("Kept", {tracks[2]});
        fresh = playlist("Fresh", {tracks[3]});
        ASSERT_NO_FATAL_FAILURE(startFromLibrary(sharedLibrary(), [this] {
            const auto first = sync({{}, {old, kept}});
            ASSERT_TRUE(first);
            ASSERT_EQ(first->status, 0);
        }));
        const auto read = refresh();
        const auto onWatch = read.find(old->description.identity.text);
        const auto keptOnWatch = read.find(kept->description.identity.text);
        ASSERT_NE(onWatch, read.end());
        ASSERT_NE(keptOnWatch, read.end());
        oldOnWatch = onWatch->second;
        oldFolder = WebDav::Path(oldOnWatch->remotePath).parent().str();
        keptFolder = WebDav::Path(keptOnWatch->second->remotePath).parent().str();
        if (!sharedLibrary().empty())
            return;
        // The next run starts with a reading of the library, as one does
        // after an idle moment: a new run loop holds no library yet.
        service->stop();
        loop->stop();
        loop = Music::InternalServiceRunLoop::create(connections, trackers);
        service = std::make_shared<SyncService>(loop, provider, clock);
        service->addListener(log);
    }

    // The name under which the rows of a table share the library that holds
    // "Old" and "Kept", which a new start of the program reads; empty: the
    // test makes its own, and a new run loop reads it.
    virtual std::string sharedLibrary() const { return std::string(); }

    SyncService::Params change() const { return {{oldOnWatch}, {kept, fresh}}; }

    // The run without faults after it: "Old" gone, the others synced, each
    // once, the library whole.
    void expectHealed() {
        const auto next = sync(change());
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 0);
        EXPECT_EQ(audit(true), Strings());
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
        EXPECT_EQ(reservationProblems(), Strings());
        EXPECT_EQ(playlistFilesTitled("Old"), 0u);
        EXPECT_EQ(playlistFilesTitled("Kept"), 1u);
        EXPECT_EQ(playlistFilesTitled("Fresh"), 1u);
        const auto read = refresh();
        EXPECT_EQ(read.size(), 2u);
        for (const auto& playlist : {kept, fresh}) {
            const auto found = read.find(playlist->description.identity.text);
            ASSERT_NE(found, read.end());
            EXPECT_EQ(found->second->tracks.size(), playlist->items.size());
        }
    }

    std::shared_ptr<const Music::LocalPlaylist> old;
    std::shared_ptr<const Music::LocalPlaylist> kept;
    std::shared_ptr<const Music::LocalPlaylist> fresh;
    std::shared_ptr<const Music::RemotePlaylist> oldOnWatch;
    std::string oldFolder;
    std::string keptFolder;
};

// One step of the library's work: a method on a path, "<old>" and "<kept>"
// standing for the folders of those playlists.
struct Step {
    const char* name;
    const char* method;
    const char* path;
    // What the audit may find after a run whose step the watch did not
    // carry out: problems naming this text, and a folder without its
    // playlist file (where the removal stopped after the playlist file).
    const char* mayMiss;
    bool mayLeaveFolder;
    // A reading that fails the library's first steps (its root, its master
    // playlist) with a server failure reads as a lost watch.
    bool serverFailureLosesWatch;
    // The library reads back whole after the watch refused the step (it
    // keeps only files outside any playlist), or after it carried the step
    // out and cut the link: the run succeeds.
    bool wholeWhenRefused = false;
    bool wholeWhenCut = false;
};

// How the watch answers it: a status, or none at all (0: the link is cut
// after the request was carried out).
struct Answer {
    const char* name;
    int status;
};

struct StepAnswer {
    Step step;
    Answer answer;
    // The run goes through the stand-in watch behind stunnel; else the watch
    // is held in memory.
    bool wholeStack = false;
};

void PrintTo(const StepAnswer& param, std::ostream* out) {
    *out << param.step.name << " " << param.answer.name;
}

class SyncLibraryStepTest : public SyncLibraryTest, public testing::WithParamInterface<StepAnswer> {
protected:
    std::string sharedLibrary() const override { return "Old and Kept"; }
    bool onMemoryWatch() const override { return !GetParam().wholeStack; }

    std::string pathOf(const std::string& pattern) const {
        std::string path = pattern;
        for (const auto& [mark, folder] : {std::make_pair(std::string("<old>"), oldFolder),
                                           std::make_pair(std::string("<kept>"), keptFolder)}) {
            const size_t at = path.find(mark);
            if (at != std::string::npos)
                path.replace(at, mark.size(), folder);
        }
        return path;
    }
};

TEST_P(SyncLibraryStepTest, TheRunSucceedsOnlyWithTheLibraryWhole) {
    const Step& step = GetParam().step;
    const Answer& answer = GetParam().answer;
    const std::string path = pathOf(step.path);
    watch.fail(step.method, path, answer.status);
    const auto result = sync(change());
    const bool hit = watch.faultMet();
    watch.clearFaults();
    ASSERT_TRUE(result);
    ASSERT_TRUE(hit) << "the run never came to " << step.method << " " << path;

    if ((answer.status == 403 && step.wholeWhenRefused) || (answer.status == 0 && step.wholeWhenCut)) {
        EXPECT_EQ(result->status, 0);
        EXPECT_EQ(audit(), Strings());
        EXPECT_EQ(reservationProblems(), Strings());
        expectHealed();
        return;
    }
    EXPECT_NE(result->status, 0);
    const bool lost =
        answer.status == 0 || (answer.status >= 500 && answer.status != 507 && step.serverFailureLosesWatch);
    EXPECT_EQ(result->errorKind, lost ? 2 : answer.status == 507 ? 3 : 1);
    // A watch lost halfway leaves the master and all-tracks playlists, and a
    // folder being removed, as far as they got; no playlist file names a file
    // the watch lacks.
    std::vector<std::string> mayMiss{step.mayMiss};
    if (lost)
        mayMiss.insert(mayMiss.end(), {"master", "all"});
    for (const std::string& problem : audit()) {
        EXPECT_TRUE(std::any_of(mayMiss.begin(), mayMiss.end(), [&problem](const std::string& text) {
            return !text.empty() && problem.find(text) != std::string::npos;
        })) << problem;
    }
    if (!step.mayLeaveFolder && !lost) {
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    }
    EXPECT_EQ(playlistFilesNotSent(), Strings());
    EXPECT_LE(playlistFilesTitled("Kept"), 1u);
    EXPECT_LE(playlistFilesTitled("Fresh"), 1u);
    // A lost watch ends the run before anything is told of it.
    if (!lost) {
        EXPECT_EQ(reservationProblems(), Strings());
    }

    expectHealed();
}

// What each answer to each step of the library means is decided in the
// library and checked there against the in-memory watch, and what each
// answer to the making of a playlist folder means for its playlist in the
// playlist's task (tests/music/sync/tasks). The runs kept here show what the
// service makes of it: a server failure of its first reading told as a lost
// watch, a full watch as full and any other refusal as refused, and its
// verdict on a library read back whole after a refused or cut delete. They
// run on the watch held in memory; one lost link goes through the TLS-PSK
// tunnel and the real sender.
std::string rowName(const testing::TestParamInfo<StepAnswer>& info) {
    return std::string(info.param.step.name) + info.param.answer.name;
}

const Step kFolderWrite{"Folder", "MKCOL", "/personal/*", "", false, false};

INSTANTIATE_TEST_SUITE_P(Writes, SyncLibraryStepTest,
                         testing::Values(StepAnswer{kFolderWrite, {"Full", 507}},
                                         StepAnswer{kFolderWrite, {"None", 0}, true}),
                         rowName);

INSTANTIATE_TEST_SUITE_P(Readings, SyncLibraryStepTest,
                         testing::Values(StepAnswer{{"Master", "GET", "/personal/playlists.jspf", "", false, true},
                                                    {"ServerFailure", 500}}),
                         rowName);

const Step kPlaylistFileDelete{"PlaylistFile", "DELETE", "<old>/playlist.jspf", "", false, false, false, true};
// An audio file the watch keeps keeps the playlist file, which goes last:
// "Old" is still on the watch, and the run is no success.
const Step kAudioFileDelete{"AudioFile", "DELETE", "<old>/*.sbc", "", false, false, false, false};
const Step kFolderDelete{"Folder", "DELETE", "<old>", "", true, false, true, true};

INSTANTIATE_TEST_SUITE_P(Deletes, SyncLibraryStepTest,
                         testing::Values(StepAnswer{kAudioFileDelete, {"Forbidden", 403}},
                                         StepAnswer{kFolderDelete, {"Forbidden", 403}},
                                         StepAnswer{kPlaylistFileDelete, {"None", 0}},
                                         StepAnswer{kFolderDelete, {"None", 0}}),
                         rowName);

// A library that holds one playlist in two folders, as an earlier fault
// could leave it, is brought back to one by the next run that reads it whole.
TEST_F(SyncLibraryTest, APlaylistInTwoFoldersIsKeptOnce) {
    peers.watch.addFolder("/personal/a-copy");
    for (const auto& entry : peers.watch.tree(keptFolder))
        peers.watch.addFile("/personal/a-copy/" + WebDav::Path(entry.first).fileName(), entry.second);
    ASSERT_EQ(playlistFilesTitled("Kept"), 2u);
    expectHealed();
    EXPECT_FALSE(peers.watch.exists("/personal/a-copy"));
}

// The record of the uploads cannot forget those of "Old": its removal stops
// before its first delete, and nothing else in the run removes it, though
// the watch lists each folder's playlist file first and a removal in
// listing order would take it before the others.
TEST_F(SyncLibraryTest, APlaylistWhoseUploadsTheRecordKeepsStaysWhole) {
    std::string record;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::rootPath(""))) {
        if (entry.path().extension() == ".uploads")
            record = entry.path().string();
    }
    ASSERT_FALSE(record.empty());
    // A whole upload into the folder of "Old" whose answer was lost.
    const auto tracker = trackers->currentTracker();
    ASSERT_TRUE(tracker);
    ASSERT_FALSE(oldOnWatch->tracks.empty());
    Music::UploadRecord::Upload upload;
    upload.path = oldOnWatch->tracks.front()->path.str();
    upload.key = oldOnWatch->tracks.front()->key();
    upload.size = int64_t(peers.watch.fileContent(upload.path).value_or("").size());
    upload.playlistName = "Old";
    upload.identity = old->description.identity;
    tracker->uploadRecord()->append(upload);
    const std::string bytes = testsupport::readFile(record);
    std::filesystem::remove(record);
    std::filesystem::create_directory(record);
    peers.watch.listPlaylistFilesFirst(true);
    const auto before = peers.watch.tree(oldFolder);

    const auto result = sync(change());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, 1);
    EXPECT_EQ(peers.watch.tree(oldFolder), before);
    EXPECT_EQ(playlistFilesTitled("Old"), 1u);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());

    std::filesystem::remove_all(record);
    testsupport::writeFile(record, bytes);
    expectHealed();
}

}  // namespace
}  // namespace synctest
