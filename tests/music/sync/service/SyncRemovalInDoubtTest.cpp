#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "music/library/RemotePlaylist.h"
#include "webdav/Path.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace synctest {
namespace {

using testpeers::InMemoryWatch;

// "Three" is on the watch. The user unticks it; its tracks go first, and
// the watch carries out the delete of its playlist file but answers it
// 500, and then answers the file's own request 500 too: the removal is
// left in doubt, with no track left on the watch.
class SyncRemovalInDoubtTest : public SyncEndToEndTest {
protected:
    bool onMemoryWatch() const override { return true; }

    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto tracks = makeTracks({{"A", "wav", 1}, {"B", "mp3", 1}, {"C", "m4a", 1}});
        ASSERT_EQ(tracks.size(), 3u);
        three = playlist("Three", tracks);
        const auto first = sync({{}, {three}});
        ASSERT_TRUE(first);
        ASSERT_EQ(first->status, 0);
        const auto read = refresh();
        ASSERT_EQ(read.size(), 1u);
        onWatch = read.begin()->second;
        folder = WebDav::Path(onWatch->remotePath).parent().str();

        watch.answer("DELETE", onWatch->remotePath, InMemoryWatch::Answer::withStatus(500, true));
        watch.answer("PROPFIND", onWatch->remotePath, InMemoryWatch::Answer::withStatus(500));
        const auto removal = sync({{onWatch}, {}});
        watch.clearFaults();
        ASSERT_TRUE(removal);
        EXPECT_NE(removal->status, 0);
        ASSERT_FALSE(watch.holds(onWatch->remotePath));
        ASSERT_EQ(tracksHeld(), 0u);
    }

    // The audio files the watch holds in the playlist's folder.
    size_t tracksHeld() const {
        size_t held = 0;
        for (const auto& entry : watch.tree(folder)) {
            if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".sbc") == 0)
                ++held;
        }
        return held;
    }

    std::shared_ptr<const Music::LocalPlaylist> three;
    std::shared_ptr<const Music::RemotePlaylist> onWatch;
    std::string folder;
};

// Ticked again, the playlist is sent whole, its tracks anew.
TEST_F(SyncRemovalInDoubtTest, ATickAgainSendsItWhole) {
    const size_t from = watch.requestCount();
    const auto again = sync({{}, {three}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 0);
    EXPECT_EQ(sentAudio(from).size(), 3u);
    EXPECT_EQ(audit(true), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    const auto done = refresh();
    const auto synced = done.find(three->description.identity.text);
    ASSERT_NE(synced, done.end());
    EXPECT_EQ(synced->second->tracks.size(), 3u);
}

// Left unticked, the next sync takes it off whole.
TEST_F(SyncRemovalInDoubtTest, LeftUntickedItGoesWhole) {
    const auto next = sync({{onWatch}, {}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_FALSE(watch.holds(folder));
    EXPECT_EQ(refresh().count(three->description.identity.text), 0u);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
}

}  // namespace
}  // namespace synctest
