#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "music/library/RemotePlaylist.h"
#include "toolkit/MVMusicUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace synctest {
namespace {

using testpeers::InMemoryWatch;

// One and Two come from this computer, Other from another one. A misread
// would take every playlist file of the watch, or every one of this
// computer, for a playlist without a track.
class SyncRemovalGuardTest : public SyncEndToEndTest {
protected:
    bool onMemoryWatch() const override { return true; }

    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto tracks = makeTracks({{"A", "wav", 1}, {"B", "mp3", 1}, {"C", "m4a", 1}, {"D", "wav", 1}});
        ASSERT_EQ(tracks.size(), 4u);
        one = playlistOf("One", MVMusicUtils::machineId(), {tracks[0]});
        two = playlistOf("Two", MVMusicUtils::machineId(), {tracks[1], tracks[2]});
        other = playlistOf("Other", "another computer", {tracks[3]});
    }

    std::shared_ptr<const Music::LocalPlaylist> playlistOf(const std::string& name, const std::string& computer,
                                                           const std::vector<Music::LocalTrackPtr>& tracks) {
        auto made = std::make_shared<Music::LocalPlaylist>(*playlist(name, tracks));
        made->description.identity = Music::PlaylistIdentity(computer, "id-" + name, "database");
        return made;
    }

    // The playlist as this computer reads it once its tracks' files are
    // not there: every track taken for gone.
    std::shared_ptr<const Music::LocalPlaylist> withTracksGone(const std::shared_ptr<const Music::LocalPlaylist>& list) {
        std::vector<Music::LocalTrackPtr> gone;
        for (const auto& item : list->items) {
            Music::LocalTrack::Builder builder;
            builder.track()->path = item->track->path;
            builder.track()->metadata = item->track->metadata;
            builder.track()->reader = readers->reader(item->track->path + ".not-there");
            gone.push_back(builder.build());
            EXPECT_EQ(gone.back()->state, Music::LocalTrack::Missing);
        }
        return playlistOf(list->description.name, list->description.identity.sourceDevice, gone);
    }

    std::shared_ptr<const Music::LocalPlaylist> one;
    std::shared_ptr<const Music::LocalPlaylist> two;
    std::shared_ptr<const Music::LocalPlaylist> other;
};

// The files and folders of a tree, without their bytes.
std::set<std::string> pathsOf(const std::map<std::string, std::string>& tree) {
    std::set<std::string> paths;
    for (const auto& entry : tree)
        paths.insert(entry.first);
    return paths;
}

// Which playlists the misread takes for empty: every one the watch holds,
// or, with Other beside them, every one of this computer.
struct Misread {
    const char* name;
    bool withOther;
};

void PrintTo(const Misread& row, std::ostream* out) {
    *out << row.name;
}

class SyncMisreadTest : public SyncRemovalGuardTest, public testing::WithParamInterface<Misread> {};

// The run holds back every removal: no file or folder leaves the watch, and
// the run does not end in success. Once the watch serves its files as they
// are, the next run succeeds with nothing sent again, the library whole.
TEST_P(SyncMisreadTest, AMisreadThatWouldTakeEverythingHoldsBack) {
    SyncService::Params all{{}, {one, two}};
    if (GetParam().withOther)
        all.playlistsToUpload.push_back(other);
    ASSERT_EQ(sync(all)->status, 0);
    const auto before = pathsOf(watch.tree());
    for (const auto& held : refresh()) {
        if (held.second->description.identity.sourceDevice == MVMusicUtils::machineId())
            watch.answer("GET", held.second->remotePath, InMemoryWatch::Answer::changedBody(withoutTracks));
    }
    const SyncService::Params mine{{}, {one, two}};

    const auto misread = sync(mine);
    ASSERT_TRUE(misread);
    EXPECT_NE(misread->status, 0);
    EXPECT_EQ(pathsOf(watch.tree()), before);
    EXPECT_EQ(reservationProblems(), Strings());

    watch.clearFaults();
    const size_t from = watch.requestCount();
    const auto healthy = sync(mine);
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 0);
    EXPECT_EQ(sentAudio(from), Strings());
    EXPECT_EQ(pathsOf(watch.tree()), before);
    EXPECT_EQ(audit(true), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    EXPECT_EQ(refresh().size(), GetParam().withOther ? 3u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Misreads, SyncMisreadTest,
                         testing::Values(Misread{"EveryPlaylist", false}, Misread{"EveryOneOfThisComputer", true}),
                         [](const testing::TestParamInfo<Misread>& info) { return std::string(info.param.name); });

// This computer takes every track of its playlists for gone, as when the
// folder of its music is not there: the plans would delete every audio file
// of the watch and send none. The run holds them back and does not end in
// success, and the next run, the tracks found again, sends nothing again.
TEST_F(SyncRemovalGuardTest, PlansThatWouldTakeEveryAudioFileHoldBack) {
    ASSERT_EQ(sync({{}, {one, two}})->status, 0);
    const auto before = watch.tree();

    const auto goneAway = sync({{}, {withTracksGone(one), withTracksGone(two)}});
    ASSERT_TRUE(goneAway);
    EXPECT_NE(goneAway->status, 0);
    EXPECT_EQ(watch.tree(), before);
    EXPECT_EQ(reservationProblems(), Strings());

    const size_t from = watch.requestCount();
    const auto found = sync({{}, {one, two}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 0);
    EXPECT_EQ(sentAudio(from), Strings());
    EXPECT_EQ(audit(true), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    EXPECT_EQ(refresh().size(), 2u);
}

}  // namespace
}  // namespace synctest
