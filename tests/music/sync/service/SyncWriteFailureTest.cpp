#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace synctest {
namespace {

using Kept = testpeers::StandInWatch::KeptCopy;

// A new playlist of three tracks, and a watch that answers some of the run's
// writes with a failure of its own (5xx) every time. The watch answered, so
// the run ends as after a refused file: the watch still connected, the
// playlist left short, nothing tried again on its own. Before it ends, the
// library is read back and repaired, so that no folder is left without its
// playlist file and the reservation of room follows what the watch holds;
// and a watch that fails its uploads one after the other stops the run after
// the second file, instead of receiving every track as many times as the
// sender tries.
struct WriteFailure {
    const char* name;
    // The writes answered with the failure, each as many times as it comes.
    std::vector<std::string> paths;
    // What the watch keeps of a failed write.
    Kept copy;
    // The audio uploads the run sends: the sender's three attempts for each
    // file that fails.
    size_t audioUploads;
};

void PrintTo(const WriteFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class SyncWriteFailureTest : public SyncEndToEndTest, public testing::WithParamInterface<WriteFailure> {
protected:
    bool onMemoryWatch() const override { return true; }
};

TEST_P(SyncWriteFailureTest, TheRunEndsAsAfterARefusalWithTheLibraryRepaired) {
    const WriteFailure& failure = GetParam();
    const auto tracks = makeTracks({{"A", "wav", 3}, {"B", "mp3", 3}, {"C", "m4a", 3}});
    ASSERT_EQ(tracks.size(), 3u);
    const auto fresh = playlist("Fresh", tracks);
    for (const std::string& path : failure.paths)
        watch.fail("PUT", path, 500, 0, failure.copy);
    const size_t from = watch.requestCount();
    const auto result = sync({{}, {fresh}});
    watch.clearFaults();
    ASSERT_TRUE(result);
    EXPECT_EQ(sentAudio(from).size(), failure.audioUploads) << testing::PrintToString(sentAudio(from));
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, 1);
    EXPECT_TRUE(result->leftPlaylistsShort());
    EXPECT_EQ(audit(true), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    // What the watch kept of a playlist file it failed to write is no
    // playlist: the read-back takes it away with its folder.
    EXPECT_EQ(playlistFilesNotSent(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    const auto told = provider->deviceData();
    ASSERT_TRUE(told);
    const auto held = told->playlists.find(fresh->description.identity.text);
    if (held != told->playlists.end()) {
        EXPECT_TRUE(held->second->tracks.empty());
    }

    const auto next = sync({{}, {fresh}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(true), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    const auto done = refresh();
    const auto synced = done.find(fresh->description.identity.text);
    ASSERT_NE(synced, done.end());
    EXPECT_EQ(synced->second->tracks.size(), 3u);
}

// The playlist's task stopping after the second failed upload, and what a
// failing watch kept of an upload, are checked at the task's level
// (tests/music/sync/tasks); one such run stays here for the run's ending
// with the library read back. The other rows are the run's own: the
// read-back takes what the watch kept of a failed playlist file away with its
// folder, and the master playlist is written before the first track.
INSTANTIATE_TEST_SUITE_P(
    Failures, SyncWriteFailureTest,
    // A new playlist's file is first written after its first track.
    testing::Values(WriteFailure{"PlaylistFile", {"/personal/*/playlist.jspf"}, Kept::None, 1},
                    WriteFailure{"PlaylistFileKeptDamaged", {"/personal/*/playlist.jspf"}, Kept::Altered, 1},
                    WriteFailure{"PlaylistFileKeptReadable", {"/personal/*/playlist.jspf"}, Kept::OneLetter, 1},
                    WriteFailure{"EveryAudioFile", {"/personal/*/*.sbc"}, Kept::None, 6},
                    // The master playlist's write fails before the first track.
                    WriteFailure{"EveryWrite", {"/personal/*", "/personal/*/*"}, Kept::None, 0}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace synctest
