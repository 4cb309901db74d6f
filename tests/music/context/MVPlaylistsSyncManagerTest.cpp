#include "LogCapture.h"
#include "SyncManagerRecorder.h"

#include "music/context/MVPlaylistsSyncManager.h"
#include "music/context/MVResultName.h"
#include "music/context/MVRefusedSyncWork.h"
#include "music/device/BackgroundThreads.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/devicedata/RefreshServiceResult.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/sync/tracker/TrackerManager.h"
#include "tests/peers/MusicPeers.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ModelBuilders.h"
#include "tests/support/SyncFakes.h"
#include "tests/support/TestSupport.h"
#include "webdav/MVWebDavAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using contexttest::LogCapture;
using contexttest::SyncManagerRecorder;
using Strings = std::vector<std::string>;

namespace {

const std::string kTag = "[MVPlaylistsSyncManager] ";

TEST(MVPlaylistsSyncManagerNamesTest, NamesResultsByStatusAndErrorKind) {
    struct Case {
        std::optional<int> error;
        std::string name;
    };
    const Case cases[] = {
        {std::nullopt, "SUCCESS"},  {8, "CANCELLED"},          {2, "COMMUNICATION ERROR"},
        {3, "COMMUNICATION ERROR"}, {6, "OUT OF SPACE ERROR"}, {5, "COMMON ERROR"},
        {1, "COMMON ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.name, MVPlaylistsSyncManager::resultName(Music::RefreshServiceResult::create(c.error)));
        EXPECT_EQ(c.name, MVPlaylistsSyncManager::resultName(Music::SyncServiceResult::create(1, nullptr, c.error)));
    }
    // A failure of a kind the screens do not know keeps the name they match.
    EXPECT_EQ("UNKOWN ERROR", MVResultName::of(1, 4));
    EXPECT_EQ("", MVPlaylistsSyncManager::resultName(std::shared_ptr<const Music::SyncServiceResult>()));
    EXPECT_EQ("", MVPlaylistsSyncManager::resultName(std::shared_ptr<const Music::RefreshServiceResult>()));
}

std::shared_ptr<Music::SyncServiceOperation> upload(const std::string& id) {
    return Music::SyncServiceOperation::createUpload(
        modeltest::localPlaylist({{"a", modeltest::localTrack("a")}}, id, modeltest::identity(id)));
}

std::shared_ptr<Music::SyncServiceOperation> removal(const std::string& id) {
    return Music::SyncServiceOperation::createDelete(
        modeltest::remotePlaylist({{"a", modeltest::remoteTrack("a")}}, id, modeltest::identity(id)));
}

// What the watch refused in a run that left playlists short, and all a run
// without room was handed, is held back while the lists bring nothing else.
// A playlist the lists drop, or hand over read anew (another object), is
// forgotten; a run that ended any other way holds nothing back.
TEST(MVPlaylistsSyncManagerNamesTest, HoldsBackOnlyWhatTheWatchRefused) {
    const auto refusedUpload = upload("a");
    const auto refusedDelete = removal("b");
    refusedUpload->fail(4);
    refusedDelete->fail(4);
    const auto a = refusedUpload->playlist();
    const auto readAnew = upload("a")->playlist();
    const auto c = upload("c")->playlist();
    const auto b = modeltest::remotePlaylist({{"a", modeltest::remoteTrack("a")}}, "b", modeltest::identity("b"));
    const auto refusedIn = [&](const std::shared_ptr<const Music::SyncServiceResult>& result) {
        MVRefusedSyncWork work;
        work.operationFinished(refusedUpload);
        work.operationFinished(refusedDelete);
        work.operationFinished(upload("c"));
        work.runFinished(result, {b}, {a, c});
        return work;
    };

    MVRefusedSyncWork work = refusedIn(Music::SyncServiceResult::create(1, nullptr, 1));
    EXPECT_EQ((Strings{modeltest::identity("a").text, modeltest::identity("b").text}), work.identities());
    // The upload it left short, with the playlist it sent; not the delete.
    using Uploads = std::map<std::string, std::shared_ptr<const Music::LocalPlaylist>>;
    EXPECT_EQ((Uploads{{modeltest::identity("a").text, a}}), work.uploadsLeftShort());
    // So are, while a run goes on, the uploads it failed so far.
    MVRefusedSyncWork running;
    running.operationFinished(refusedUpload);
    running.operationFinished(refusedDelete);
    running.operationFinished(upload("c"));
    EXPECT_EQ((Uploads{{modeltest::identity("a").text, a}}), running.uploadsLeftShort());
    EXPECT_TRUE(work.covers({b}, {a}));
    EXPECT_TRUE(work.covers({}, {a}));
    EXPECT_FALSE(work.covers({}, {a, c}));
    EXPECT_FALSE(work.covers({}, {readAnew}));
    EXPECT_FALSE(work.covers({}, {}));
    // The removal of a copy no reading showed (its folder unread) is no work
    // of its own: beside refused work it starts no run.
    const auto inDoubt = Music::RemotePlaylist::Builder(c).build();
    EXPECT_TRUE(work.covers({b, inDoubt}, {a}));
    EXPECT_FALSE(work.covers({inDoubt}, {}));
    work.keepOnly({}, {a});
    EXPECT_FALSE(work.covers({b}, {}));
    EXPECT_TRUE(work.covers({}, {a}));
    work.keepOnly({}, {readAnew});
    EXPECT_FALSE(work.covers({}, {a}));
    EXPECT_TRUE(work.uploadsLeftShort().empty());

    // Without room, all that was handed over waits, and only that.
    for (const int error : {6, 9}) {
        const MVRefusedSyncWork full = refusedIn(Music::SyncServiceResult::create(1, nullptr, error));
        EXPECT_TRUE(full.covers({b}, {a, c})) << error;
        EXPECT_FALSE(full.covers({}, {a, upload("d")->playlist()})) << error;
        // The choices go after such a run: nothing of it was left short.
        EXPECT_TRUE(full.uploadsLeftShort().empty()) << error;
    }

    // A lost watch, a cancel, a success; a common error before any operation
    // ran.
    const std::shared_ptr<const Music::SyncServiceResult> others[] = {
        Music::SyncServiceResult::create(1, nullptr, 3), Music::SyncServiceResult::create(1, nullptr, 8),
        Music::SyncServiceResult::create(1, nullptr, std::nullopt), Music::SyncServiceResult::create(0, nullptr, 4)};
    for (const auto& result : others)
        EXPECT_FALSE(refusedIn(result).covers({}, {a})) << result->stage << " " << result->errorKind;
}

// A run left short whose reading left a folder unread may have had its
// answers lost on work the watch carried out: the same lists run once more
// to read the watch again, and wait only after a second such run.
TEST(MVPlaylistsSyncManagerNamesTest, TriesOnceMoreWhatACutReadingLeftShort) {
    const auto b = modeltest::remotePlaylist({{"a", modeltest::remoteTrack("a")}}, "b", modeltest::identity("b"));
    const auto refusedDelete = Music::SyncServiceOperation::createDelete(b);
    refusedDelete->fail(4);
    const auto leftShort = [](std::vector<std::string> unread) {
        return Music::SyncServiceResult::create(1, nullptr, 1, std::move(unread));
    };
    const auto runs = [&](MVRefusedSyncWork& work, const std::shared_ptr<const Music::SyncServiceResult>& result) {
        work.operationFinished(refusedDelete);
        work.runFinished(result, {b}, {});
    };

    MVRefusedSyncWork work;
    runs(work, leftShort({"/personal/b"}));
    EXPECT_FALSE(work.covers({b}, {}));
    // What it left short still shows as such meanwhile.
    EXPECT_EQ((Strings{modeltest::identity("b").text}), work.identities());
    runs(work, leftShort({"/personal/b"}));
    EXPECT_TRUE(work.covers({b}, {}));
    // A third cut reading: the second try was not this one's.
    runs(work, leftShort({"/personal/b"}));
    EXPECT_FALSE(work.covers({b}, {}));

    MVRefusedSyncWork whole;
    runs(whole, leftShort({}));
    EXPECT_TRUE(whole.covers({b}, {}));
    runs(whole, leftShort({"/personal/b"}));
    EXPECT_FALSE(whole.covers({b}, {}));
    whole.clear();
    runs(whole, leftShort({}));
    EXPECT_TRUE(whole.covers({b}, {}));
}

TEST(MVPlaylistsSyncManagerNamesTest, CountsUploadsButNotCancelledOnesOrDeletes) {
    const auto cancelled = upload("cancelled");
    cancelled->cancel();
    struct Case {
        const char* what;
        Music::SyncService::Status::Operations operations;
        uint64_t total;
        uint64_t done;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0},
        {"a current delete counts", {{}, removal("d"), {}}, 1, 0},
        {"finished and pending deletes do not", {{removal("d1"), removal("d2")}, nullptr, {removal("d3")}}, 0, 0},
        {"mixed run", {{upload("done"), cancelled}, removal("now"), {upload("p1"), upload("p2")}}, 4, 1},
        {"a current upload", {{upload("done")}, upload("now"), {}}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MVPlaylistsSyncManager::UploadCounters counters = MVPlaylistsSyncManager::countUploads(c.operations);
        EXPECT_EQ(c.total, counters.total);
        EXPECT_EQ(c.done, counters.done);
    }
}

TEST(MVPlaylistsSyncManagerNamesTest, DescribesOperationsByKindAndIdentity) {
    EXPECT_EQ("upload(" + modeltest::identity("u").text + ")",
              MVPlaylistsSyncManager::operationDescription(upload("u")));
    EXPECT_EQ("delete(" + modeltest::identity("d").text + ")",
              MVPlaylistsSyncManager::operationDescription(removal("d")));
    EXPECT_EQ("", MVPlaylistsSyncManager::operationDescription(nullptr));
}

TEST(MVPlaylistsSyncManagerNamesTest, WithoutADeviceItDoesNothingAndLogsNothing) {
    LogCapture log;
    MVPlaylistsSyncManager manager(std::make_shared<testsupport::ManualClock>());
    manager.update({modeltest::remotePlaylist({{"a", modeltest::remoteTrack("a")}})}, {});
    EXPECT_FALSE(manager.isSyncing());
    EXPECT_EQ(0u, manager.uploadCounters().total);
    EXPECT_EQ(-1.0, manager.remainingTime());
    EXPECT_FALSE(manager.currentOperation());
    EXPECT_FALSE(manager.lastResult());
    EXPECT_EQ(Strings(), log.all());
}

// The manager bound to a device on the stand-in web API and the stand-in
// watch behind stunnel.
class MVPlaylistsSyncManagerTest : public testing::Test {
protected:
    void SetUp() override {
        if (testsupport::findProgram("stunnel4").empty())
            GTEST_SKIP() << "stunnel4 is not installed";
        ASSERT_TRUE(peers_.start());
        Music::MovaroMusicDevice::Params params;
        params.nativeAPI = std::make_shared<MVWebDavAPI>();
        params.trackerManager = Music::TrackerManager::create(peers_.makeApi(), nullptr, nullptr);
        params.url = peers_.watchUrl();
        params.useTls = true;
        device_ = Music::MovaroMusicDevice::create(params);
        manager_.started = true;
        manager_.start();
        manager_.addListener(&listener_);
        manager_.setDevice(device_);
    }

    void TearDown() override {
        manager_.setDevice(nullptr);
        manager_.removeListener(&listener_);
        if (device_) {
            const auto service = device_->syncService();
            EXPECT_TRUE(testsupport::waitFor([&] { return service->state() == Music::Service::Idle; }));
            device_->close();
        }
        device_.reset();
        EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
        EXPECT_EQ(Strings(), peers_.linesWithSecrets());
    }

    bool logged(const std::string& line) const {
        const Strings lines = peers_.loggedLines();
        return std::find(lines.begin(), lines.end(), kTag + line) != lines.end();
    }

    static std::shared_ptr<const Music::LocalPlaylist> playlist(const std::string& name) {
        return synctest::localPlaylist(name, {synctest::localTrack(name + " tone", "k-" + name)});
    }

    testpeers::MusicPeers peers_;
    std::shared_ptr<Music::MovaroMusicDevice> device_;
    const std::shared_ptr<testsupport::ManualClock> clock_ = std::make_shared<testsupport::ManualClock>();
    MVPlaylistsSyncManager manager_{clock_};
    SyncManagerRecorder listener_;
};

TEST_F(MVPlaylistsSyncManagerTest, RunsTheListsOnceAndTellsEachOperation) {
    const auto alpha = playlist("Alpha");
    const auto beta = playlist("Beta");
    const std::string a = alpha->description.identity.text;
    const std::string b = beta->description.identity.text;
    // The watch answers its first request late, so the second hand-over
    // meets the run still under way.
    peers_.watch.delayNext(std::chrono::milliseconds(1000));
    manager_.update({}, {alpha, beta});
    EXPECT_TRUE(manager_.isSyncing());
    // The run's duration is read on the manager's clock, moved while the
    // watch still holds its first answer.
    clock_->advance(std::chrono::seconds(3));
    manager_.update({}, {alpha, beta});
    ASSERT_TRUE(listener_.waitForFinish());

    EXPECT_EQ((Strings{"sync started", "started upload(" + a + ")", "finished upload(" + a + ")",
                       "started upload(" + b + ")", "finished upload(" + b + ")", "sync finished SUCCESS"}),
              listener_.events());
    const Strings lines = peers_.loggedLines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), kTag + "Params updated"));
    EXPECT_TRUE(logged("New params: {"));
    EXPECT_TRUE(logged("    Upload: " + a));
    EXPECT_TRUE(logged("    Upload: " + b));
    EXPECT_TRUE(logged("}"));
    EXPECT_TRUE(logged("Operation started: upload(" + a + ")"));
    EXPECT_TRUE(logged("The current operation is changed: upload(" + a + ") -> "));
    EXPECT_TRUE(logged("Result: SUCCESS"));
    EXPECT_TRUE(logged("Sync finished"));

    EXPECT_FALSE(manager_.isSyncing());
    ASSERT_TRUE(manager_.lastResult());
    EXPECT_EQ(0, manager_.lastResult()->status);
    EXPECT_EQ(3.0, manager_.lastSyncDuration());
    EXPECT_EQ(0u, manager_.uploadCounters().total);
    EXPECT_EQ(-1.0, manager_.remainingTime());
    EXPECT_FALSE(manager_.currentOperation());
    EXPECT_TRUE(peers_.watch.exists("/personal"));
}

TEST_F(MVPlaylistsSyncManagerTest, AFullWatchEndsOutOfSpace) {
    peers_.webApi.setStorageServices({{"a197e51a-c5dc-42dc-a48b-d7cae22d0ddd", "Music", 0, 0}});
    peers_.webApi.setStorageFull(true);
    manager_.update({}, {playlist("Alpha")});
    ASSERT_TRUE(listener_.waitForFinish());
    EXPECT_EQ("sync finished OUT OF SPACE ERROR", listener_.events().back());
    ASSERT_TRUE(manager_.lastResult());
    EXPECT_EQ(3, manager_.lastResult()->errorKind);
    EXPECT_TRUE(logged("Result: OUT OF SPACE ERROR"));
}

// A run that lost the watch ends before the device has taken the loss: the
// sync service tells its listeners in no set order. Lists handed over then,
// or while the watch is away, start nothing: a new run would find the
// library of the lost one still read, report the watch reached without
// asking it, reserve room again and fail at once. Once the device has
// reached the watch again the same lists run.
TEST_F(MVPlaylistsSyncManagerTest, ARunThatLostTheWatchWaitsUntilTheWatchIsReachedAgain) {
    const auto alpha = playlist("Alpha");
    // Hands the lists over again the moment the run ends, as a load of the
    // music window that meets the end does.
    struct HandOverAtTheEnd : SyncManagerRecorder {
        void syncFinished(MVPlaylistsSyncManager* manager,
                          const std::shared_ptr<const Music::SyncServiceResult>& result) override {
            SyncManagerRecorder::syncFinished(manager, result);
            if (lists && finishes() == 1)
                manager->update({}, *lists);
        }
        const std::vector<std::shared_ptr<const Music::LocalPlaylist>>* lists = nullptr;
    } handOver;
    const std::vector<std::shared_ptr<const Music::LocalPlaylist>> lists{alpha};
    handOver.lists = &lists;
    manager_.addListener(&handOver);

    // The watch goes away at the audio file, which it does not take.
    peers_.watch.goAwayAt("PUT", "/personal/*/*.sbc", 0);
    manager_.update({}, lists);
    ASSERT_TRUE(handOver.waitForFinish());
    const int reservations = peers_.webApi.count(testpeers::StandInWebApi::PutStorage);
    EXPECT_EQ("COMMUNICATION ERROR", MVPlaylistsSyncManager::resultName(manager_.lastResult()));
    ASSERT_TRUE(testsupport::waitFor([&] {
        return device_->state().state == Music::MovaroMusicDevice::State::Disconnected && !manager_.isSyncing();
    }));
    manager_.update({}, lists);
    EXPECT_FALSE(manager_.isSyncing());
    const Strings events = handOver.events();
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "sync started")) << testing::PrintToString(events);
    EXPECT_EQ(reservations, peers_.webApi.count(testpeers::StandInWebApi::PutStorage));
    EXPECT_EQ(Music::MovaroMusicDevice::State::Disconnected, device_->state().state);

    // The automatic connection finds the watch again.
    peers_.watch.comeBack();
    ASSERT_TRUE(device_->connect());
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return device_->state().state == Music::MovaroMusicDevice::State::Connected; }));
    manager_.update({}, lists);
    ASSERT_TRUE(handOver.waitForFinish(2));
    EXPECT_EQ("sync finished SUCCESS", handOver.events().back());
    manager_.removeListener(&handOver);
}

TEST_F(MVPlaylistsSyncManagerTest, AnUnbindEndsTheSyncWithoutAResult) {
    peers_.watch.delayNext(std::chrono::milliseconds(2000));
    manager_.update({}, {playlist("Alpha")});
    ASSERT_TRUE(manager_.isSyncing());
    const auto service = device_->syncService();
    manager_.setDevice(nullptr);
    EXPECT_FALSE(manager_.isSyncing());
    EXPECT_FALSE(manager_.currentOperation());
    // The device has no address before its first refresh reads the record.
    EXPECT_TRUE(logged("Unbound from "));
    EXPECT_TRUE(logged("Sync finished"));
    ASSERT_TRUE(testsupport::waitFor([&] { return service->state() == Music::Service::Idle; }));
    EXPECT_EQ(Strings{"sync started"}, listener_.events());
    EXPECT_FALSE(manager_.lastResult());
}

}  // namespace
