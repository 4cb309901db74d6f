#include "music/library/MVLocalPlaylistsManager.h"

#include "tests/support/LibraryFixtures.h"
#include "ManagerListeners.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/library/MVInternalPlaylistStore.h"
#include "music/library/PlaylistSourceType.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/LockProbe.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVMusicUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace libraryfixtures;
using ScanState = MVLocalPlaylistsManager::ScanState;
using testsupport::ManualClock;

// The user's own playlist "Mine", stored in the database.
std::string storeOwnPlaylist(const std::string& trackPath) {
    Music::LocalPlaylistInfo info;
    info.description.identity = Music::PlaylistIdentity(MVMusicUtils::machineId(), "own-1", "database");
    info.description.name = "Mine";
    info.description.sourceType = Music::PlaylistSourceType::Database;
    Music::LocalTrackInfo track;
    track.path = trackPath;
    info.tracks.push_back(track);
    MVInternalPlaylistStore::instance().savePlaylist(info);
    return info.description.identity.text;
}

std::string fileIdentity(const std::string& path) {
    return MVMusicUtils::machineId() + "::" + path;
}

std::shared_ptr<const Music::LocalPlaylist> findLocal(const Music::LocalPlaylistMap& playlists, const std::string& id) {
    auto found = playlists.find(id);
    return found == playlists.end() ? nullptr : found->second;
}

class MVLocalPlaylistsManagerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!haveFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        lists_ = testsupport::rootPath("lists");
        alpha_ = makeTrack(lists_ + "/a.mp3", "Alpha");
        beta_ = makeTrack(lists_ + "/b.mp3", "Beta");
        ASSERT_FALSE(alpha_.empty());
        ASSERT_FALSE(beta_.empty());
        settings_.setMusicFolders({lists_});
    }

    bool waitForScanEnd(MVLocalPlaylistsManager& manager) {
        return testsupport::waitFor(
            [&] { return manager.scanState() == ScanState::NotStarted && manager.scanFinished(); });
    }

    MVMusicSettings settings_;
    std::string lists_;
    std::string alpha_;
    std::string beta_;
};

TEST_F(MVLocalPlaylistsManagerTest, ScanFindsLoadsAndMergesEverySource) {
    // A pipe cannot be read as a track, and must not hold up the scan.
    ASSERT_EQ(0, ::mkfifo((lists_ + "/pipe.mp3").c_str(), 0600));
    writeM3U(lists_ + "/mix.m3u",
             {{"30,Someone - Untagged", "a.mp3"}, {"", "b.mp3"}, {"", "missing.mp3"}, {"", "pipe.mp3"}});
    writeWPL(lists_ + "/sub/party.wpl", "Party", {"../a.mp3"});
    ITunesExport library;
    const int track = library.addTrack("Library Alpha", alpha_, 215000);
    library.addPlaylist("PID1", "Favourites", {track});
    library.addPlaylist("PID2", "Nothing", {});
    library.write(MVMusicSettings::instance().myMusicFolder() + "/iTunes");
    const std::string own = storeOwnPlaylist(beta_);

    // Declared first: it outlives the manager, whatever ends the test.
    managertest::LocalRecorder recorder;
    MVLocalPlaylistsManager manager(&settings_);
    manager.addListener(&recorder);
    manager.scan();
    ASSERT_TRUE(waitForScanEnd(manager));
    // The scan ends once the user's own playlists are loaded; their loaded
    // form, like the first announcement of the list, follows a moment later.
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto loaded = findLocal(manager.playlists(), own);
        return loaded && loaded->tracks.size() == 1 && loaded->tracks[0]->metadata.title == "Beta" &&
               recorder.changes() >= 1;
    }));

    const Music::LocalPlaylistMap playlists = manager.playlists();
    ASSERT_EQ(4u, playlists.size());
    const auto mix = findLocal(playlists, fileIdentity(lists_ + "/mix.m3u"));
    ASSERT_NE(nullptr, mix);
    EXPECT_EQ("mix", mix->description.name);
    EXPECT_EQ(Music::PlaylistSourceType::File, mix->description.sourceType);
    ASSERT_EQ(4u, mix->tracks.size());
    // Files and the user's own playlists take the tags of their files.
    EXPECT_EQ("Alpha", mix->tracks[0]->metadata.title);
    EXPECT_EQ("Someone", mix->tracks[0]->metadata.artist);
    EXPECT_EQ(Music::LocalTrack::Ok, mix->tracks[0]->state);
    EXPECT_EQ("Beta", mix->tracks[1]->metadata.title);
    EXPECT_EQ(Music::LocalTrack::Missing, mix->tracks[2]->state);
    EXPECT_EQ(Music::LocalTrack::Missing, mix->tracks[3]->state);
    EXPECT_TRUE(mix->complete);

    const auto party = findLocal(playlists, fileIdentity(lists_ + "/sub/party.wpl"));
    ASSERT_NE(nullptr, party);
    EXPECT_EQ("Party", party->description.name);
    EXPECT_EQ(Music::PlaylistSourceType::WPL, party->description.sourceType);
    ASSERT_EQ(1u, party->tracks.size());
    EXPECT_EQ(alpha_, party->tracks[0]->path);

    // The library's own metadata is kept as it stands.
    const auto favourites = findLocal(playlists, MVMusicUtils::machineId() + ":PID1:");
    ASSERT_NE(nullptr, favourites);
    EXPECT_EQ(Music::PlaylistSourceType::ITunes, favourites->description.sourceType);
    ASSERT_EQ(1u, favourites->tracks.size());
    EXPECT_EQ("Library Alpha", favourites->tracks[0]->metadata.title);
    EXPECT_EQ(215, favourites->tracks[0]->metadata.duration);
    EXPECT_EQ(Music::LocalTrack::Ok, favourites->tracks[0]->state);

    const auto mine = findLocal(playlists, own);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ("Mine", mine->description.name);
    ASSERT_EQ(1u, mine->tracks.size());
    EXPECT_EQ("Beta", mine->tracks[0]->metadata.title);

    // The listeners hear of the scan's end just after it is seen to end: the
    // thread telling them of an earlier state tells them of this one too.
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto states = recorder.states();
        return !states.empty() && states.back().second == ScanState::NotStarted;
    }));
    const auto states = recorder.states();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(std::make_pair(ScanState::NotStarted, ScanState::SearchingPlaylists), states.front());
    EXPECT_GE(recorder.changes(), 1);

    // A rescan drops at once the source switched off, and at the end of its
    // search a playlist file that is gone.
    std::filesystem::remove(lists_ + "/mix.m3u");
    settings_.writeDword(MVMusicSettings::SearchITunesValue, 0);
    manager.scan();
    EXPECT_EQ(nullptr, findLocal(manager.playlists(), MVMusicUtils::machineId() + ":PID1:"));
    ASSERT_TRUE(waitForScanEnd(manager));
    const Music::LocalPlaylistMap rescanned = manager.playlists();
    EXPECT_EQ(2u, rescanned.size());
    EXPECT_EQ(nullptr, findLocal(rescanned, fileIdentity(lists_ + "/mix.m3u")));
    EXPECT_NE(nullptr, findLocal(rescanned, own));
    // The rescan's reload of the user's own playlists reaches the list a
    // moment after the scan ends, and is announced then.
    const auto internal = manager.internalPlaylistsManager();
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return findLocal(manager.playlists(), own) == findLocal(internal->playlists(), own); }));

    // A reset empties the list with an announcement; a second reset has
    // nothing to announce. The announcement leaves with the reset unless
    // another thread is making the manager's announcements just then (the
    // rescan's own may still be on their way): that thread makes it next.
    const int beforeReset = recorder.changes();
    manager.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return recorder.changes() > beforeReset; }));
    EXPECT_TRUE(manager.playlists().empty());
    EXPECT_FALSE(manager.scanFinished());
    const int afterReset = recorder.changes();
    manager.reset();
    EXPECT_EQ(afterReset, recorder.changes());
    EXPECT_TRUE(manager.playlists().empty());
    manager.removeListener(&recorder);
}

TEST_F(MVLocalPlaylistsManagerTest, LoadResultsAreAnnouncedOnce500MillisecondsAfterTheFirst) {
    for (const char* name : {"one", "two", "three"})
        writeM3U(lists_ + "/" + name + ".m3u", {{"", "a.mp3"}});
    settings_.writeDword(MVMusicSettings::SearchITunesValue, 0);
    auto clock = std::make_shared<ManualClock>();
    // Declared first: it outlives the manager, whatever ends the test.
    managertest::LocalRecorder recorder;
    MVLocalPlaylistsManager manager(&settings_, clock);
    manager.addListener(&recorder);

    manager.scan();
    ASSERT_TRUE(waitForScanEnd(manager));
    EXPECT_EQ(3u, manager.playlists().size());
    clock->advance(std::chrono::milliseconds(499));
    EXPECT_EQ(0, recorder.changes());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(testsupport::waitFor([&] { return recorder.changes() == 1; }));
    manager.removeListener(&recorder);
}

// Counts the announcement timer's firings, so that a test knows when the
// timer has had its say.
class TimerCountingManager : public MVLocalPlaylistsManager {
public:
    using MVLocalPlaylistsManager::MVLocalPlaylistsManager;

    void timerFired(MVTimerScheduler* timer) override {
        MVLocalPlaylistsManager::timerFired(timer);
        ++fired_;
    }

    int fired() const { return fired_; }

private:
    std::atomic<int> fired_{0};
};

TEST_F(MVLocalPlaylistsManagerTest, AnImmediateAnnouncementTakesTheChangesTheTimerWaitsFor) {
    for (const char* name : {"one", "two"})
        writeM3U(lists_ + "/" + name + ".m3u", {{"", "a.mp3"}});
    settings_.writeDword(MVMusicSettings::SearchITunesValue, 0);
    auto clock = std::make_shared<ManualClock>();
    // Declared first: it outlives the manager, whatever ends the test.
    managertest::LocalRecorder recorder;
    TimerCountingManager manager(&settings_, clock);
    manager.addListener(&recorder);

    manager.scan();
    ASSERT_TRUE(waitForScanEnd(manager));
    ASSERT_EQ(0, recorder.changes());
    // Emptying the list is told without the timer (the clock stands still),
    // and it covers the loads' changes. The scan's state is read before its
    // end is told: a worker may still be making the scan's announcements,
    // and then makes this one after them, on its thread.
    manager.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return recorder.changes() == 1; }));
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(testsupport::waitFor([&] { return manager.fired() == 1; }));
    EXPECT_EQ(1, recorder.changes());
    manager.removeListener(&recorder);
}

TEST_F(MVLocalPlaylistsManagerTest, NothingToScanStillBringsBackTheUsersOwnPlaylists) {
    settings_.setMusicFolders({});
    settings_.writeDword(MVMusicSettings::SearchITunesValue, 0);
    const std::string own = storeOwnPlaylist(alpha_);
    MVLocalPlaylistsManager manager(&settings_);

    manager.scan();
    EXPECT_TRUE(testsupport::waitFor([&] { return manager.scanFinished() && manager.playlists().size() == 1; }));
    EXPECT_NE(nullptr, findLocal(manager.playlists(), own));
    EXPECT_EQ(ScanState::NotStarted, manager.scanState());
}

TEST_F(MVLocalPlaylistsManagerTest, StoredReplayGainChoiceHoldsForBothManagersFromTheStart) {
    settings_.setUseReplayGain(true);
    MVLocalPlaylistsManager manager(&settings_);
    const auto own = manager.trackReaderProvider()->settings();
    const auto internal = manager.internalPlaylistsManager()->trackReaderProvider()->settings();
    EXPECT_TRUE(own->useReplayGain());
    EXPECT_TRUE(internal->useReplayGain());

    settings_.setUseReplayGain(false);
    EXPECT_FALSE(own->useReplayGain());
    EXPECT_FALSE(internal->useReplayGain());
}

TEST_F(MVLocalPlaylistsManagerTest, CancelWhileLoadingEndsTheScanKeepingWhatWasFound) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "copy" + std::to_string(i) + ".mp3";
        std::filesystem::copy_file(alpha_, lists_ + "/" + name);
        entries.emplace_back("", name);
    }
    writeM3U(lists_ + "/long.m3u", entries);
    settings_.writeDword(MVMusicSettings::SearchITunesValue, 0);
    MVLocalPlaylistsManager manager(&settings_);

    manager.scan();
    const std::string id = fileIdentity(lists_ + "/long.m3u");
    ASSERT_TRUE(testsupport::waitFor([&] { return findLocal(manager.playlists(), id) != nullptr; }));
    manager.cancel();
    ASSERT_TRUE(waitForScanEnd(manager));
    const auto playlist = findLocal(manager.playlists(), id);
    ASSERT_NE(nullptr, playlist);
    EXPECT_EQ(30u, playlist->tracks.size());
}

// Probes the manager from another thread whenever it is told something: its
// listeners call other managers, which call this one under their own locks.
class ProbingListener : public MVLocalPlaylistsManagerListener {
public:
    explicit ProbingListener(MVLocalPlaylistsManager& manager) : manager_(manager) {}

    void playlistsChanged(MVLocalPlaylistsManager*) override { probe(); }
    void scanStateChanged(MVLocalPlaylistsManager*, ScanState, ScanState) override { probe(); }

    int probes() const { return probes_; }
    int unanswered() const { return unanswered_; }

private:
    void probe() {
        // One probe left waiting tells enough.
        if (unanswered_ == 0 && !lockProbe_.answers([this] { manager_.playlists(); }))
            ++unanswered_;
        ++probes_;
    }

    MVLocalPlaylistsManager& manager_;
    testsupport::LockProbe lockProbe_;
    std::atomic<int> probes_{0};
    std::atomic<int> unanswered_{0};
};

TEST_F(MVLocalPlaylistsManagerTest, TellsItsListenersWithoutHoldingItsLock) {
    writeM3U(lists_ + "/mix.m3u", {{"", "a.mp3"}});
    settings_.writeDword(MVMusicSettings::SearchITunesValue, 0);
    MVLocalPlaylistsManager manager(&settings_);
    ProbingListener listener(manager);
    manager.addListener(&listener);

    manager.scan();
    EXPECT_TRUE(waitForScanEnd(manager));
    // Emptying the list is told too: by the reset, or by the thread making
    // the manager's announcements at that moment.
    manager.reset();
    EXPECT_TRUE(testsupport::waitFor([&] { return listener.probes() >= 3; }));
    manager.removeListener(&listener);
    EXPECT_EQ(0, listener.unanswered());
}

}  // namespace
