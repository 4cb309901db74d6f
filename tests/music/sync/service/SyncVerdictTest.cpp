#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "music/sync/devicedata/DeviceData.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace synctest {
namespace {

// The watch holds "Kept"; the next runs keep it and add "Fresh". A run ends
// as the library it reads back says, against that choice, whatever went
// wrong on the way.
class SyncVerdictTest : public SyncEndToEndTest {
protected:
    bool onMemoryWatch() const override { return true; }

    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto tracks = makeTracks({{"A", "wav", 2}, {"B", "mp3", 2}});
        ASSERT_EQ(tracks.size(), 2u);
        kept = playlist("Kept", {tracks[0]});
        fresh = playlist("Fresh", {tracks[1]});
        ASSERT_NO_FATAL_FAILURE(
            startFromLibrary("Kept, for the verdicts", [this] { ASSERT_EQ(sync({{}, {kept}})->status, 0); }));
    }

    SyncService::Params both() const { return {{}, {kept, fresh}}; }

    // Both playlists whole and shown, the library and the reservation in
    // line with what the watch holds.
    void expectSynced() {
        EXPECT_EQ(audit(true), Strings());
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
        EXPECT_EQ(reservationProblems(), Strings());
        EXPECT_EQ(playlistFilesTitled("Kept"), 1u);
        EXPECT_EQ(playlistFilesTitled("Fresh"), 1u);
        const auto read = refresh();
        EXPECT_EQ(read.size(), 2u);
    }

    std::optional<int> errorOfFresh() {
        for (const auto& operation : finishedOperations()) {
            if (operation->identifier() == fresh->description.identity.text)
                return operation->status().error;
        }
        return -1;
    }

    std::shared_ptr<const Music::LocalPlaylist> kept;
    std::shared_ptr<const Music::LocalPlaylist> fresh;
};

// An audio file outside any playlist whose delete the watch refuses every
// time: its bytes are reserved, and every run succeeds all the same, without
// sending anything again.
TEST_F(SyncVerdictTest, AStrayFileTheWatchKeepsDoesNotFailTheRuns) {
    watch.add("/personal/stray.sbc", std::string(3000, 's'));
    watch.fail("DELETE", "/personal/stray.sbc", 403);
    const auto first = sync(both());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 0);
    EXPECT_TRUE(watch.holds("/personal/stray.sbc"));
    EXPECT_EQ(strayBytes(), 3000u);
    expectSynced();

    const size_t from = watch.requestCount();
    const auto again = sync(both());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 0);
    EXPECT_EQ(sentAudio(from), Strings());
    expectSynced();

    watch.clearFaults();
    const auto healthy = sync(both());
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 0);
    EXPECT_FALSE(watch.holds("/personal/stray.sbc"));
    expectSynced();
}

// The watch refuses the new playlist's file for want of room; the reading
// back writes the library again, and the watch takes the file, then answers
// the read of its master playlist with the same refusal. The run ends out of
// room, and the screens are told of the playlist its own writes left whole
// on the watch: a reading that could not be done undoes none of them.
TEST_F(SyncVerdictTest, APlaylistWrittenBeforeAFailedReadingBackIsShown) {
    // Written with its track and at the operation's end.
    watch.fail("PUT", "/personal/*/playlist.jspf", 507, 2);
    // The run's first reading goes through; its reading back does not.
    watch.answer("GET", "/personal/playlists.jspf", testpeers::InMemoryWatch::Answer::withStatus(507), 2);
    const auto result = sync(both());
    ASSERT_TRUE(result);
    // Both refused writes and the refused read.
    EXPECT_EQ(watch.faultsMet(), 3u);
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, 3);
    EXPECT_EQ(playlistFilesTitled("Fresh"), 1u);
    const auto told = provider->deviceData();
    ASSERT_TRUE(told);
    const auto held = told->playlists.find(fresh->description.identity.text);
    ASSERT_NE(held, told->playlists.end());
    EXPECT_EQ(held->second->tracks.size(), 1u);
    EXPECT_EQ(told->unnamed.count(fresh->description.identity.text), 0u);
    EXPECT_EQ(told->playlists.count(kept->description.identity.text), 1u);

    watch.clearFaults();
    const auto healthy = sync(both());
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 0);
    expectSynced();
}

// A write of one of the watch's index files that it refuses every time.
struct RefusedIndex {
    const char* name;
    const char* path;
    int status;
    // How the faulted runs end: their status, and whether they left
    // playlists short rather than found the watch full.
    int runStatus;
    bool leftShort;
};

void PrintTo(const RefusedIndex& row, std::ostream* out) {
    *out << row.name;
}

class SyncRefusedIndexTest : public SyncVerdictTest, public testing::WithParamInterface<RefusedIndex> {};

// The watch refuses every write of its master playlist, or of its all-tracks
// playlist: the new playlist's files are on it, but the watch does not show
// it whole. Its upload is not done, so its choice stays, and the screens are
// told it is not on the watch, in the run that sent it and in the next one,
// which has nothing to send.
TEST_P(SyncRefusedIndexTest, APlaylistTheIndexDoesNotNameWholeIsNotDone) {
    watch.fail("PUT", GetParam().path, GetParam().status);
    const std::string identity = fresh->description.identity.text;
    for (int run = 0; run < 2; ++run) {
        const auto result = sync(both());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, GetParam().runStatus) << run;
        EXPECT_EQ(result->leftPlaylistsShort(), GetParam().leftShort) << run;
        EXPECT_TRUE(errorOfFresh().has_value()) << run;
        const auto told = provider->deviceData();
        ASSERT_TRUE(told);
        EXPECT_TRUE(told->playlists.count(identity) == 0 || told->unnamed.count(identity) == 1) << run;
        EXPECT_EQ(told->unnamed.count(kept->description.identity.text), 0u) << run;
        EXPECT_EQ(reservationProblems(), Strings()) << run;
    }

    watch.clearFaults();
    const auto healthy = sync(both());
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 0);
    EXPECT_TRUE(provider->deviceData()->unnamed.empty());
    expectSynced();
}

INSTANTIATE_TEST_SUITE_P(Writes, SyncRefusedIndexTest,
                         testing::Values(RefusedIndex{"MasterRefused", "/personal/playlists.jspf", 403, 1, true},
                                         RefusedIndex{"AllTracksOutOfRoom", "/personal/playlist.jspf", 507, 1, false}),
                         [](const testing::TestParamInfo<RefusedIndex>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace synctest
