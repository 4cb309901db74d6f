#include "music/sync/devicedata/ConnectionManager.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/devicedata/RefreshService.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/tracker/Tracker.h"
#include "music/sync/tracker/TrackerManager.h"
#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/MusicPeers.h"
#include "tests/support/ManualRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>

namespace {

using Music::RefreshService;
using Music::RefreshServiceResult;
using testpeers::StandInWebApi;

TEST(RefreshServiceResultTest, StatusAndKindFollowTheErrorCode) {
    // Each row gives the error code, then the expected status, the expected kind and whether the
    // code counts as a communication error. Code 8 has the status of a cancelled run, 2, and no
    // kind; codes 2 and 3 are communication errors and share kind 2; code 6 has kind 3 to itself;
    // 5, 1 and 7 fall to the common kind 1.
    const struct {
        std::optional<int> error;
        int status;
        int kind;
        bool communication;
    } cases[] = {
        {std::nullopt, 0, 0, false}, {8, 2, 0, false}, {2, 1, 2, true}, {3, 1, 2, true},
        {6, 1, 3, false},            {5, 1, 1, false}, {1, 1, 1, false}, {7, 1, 1, false},
    };
    for (const auto& c : cases) {
        const auto result = RefreshServiceResult::create(c.error);
        EXPECT_EQ(c.status, result->status) << c.error.value_or(0);
        EXPECT_EQ(c.kind, result->errorKind) << c.error.value_or(0);
        // A run without an error has no code to classify, and reading the empty optional would be
        // undefined.
        if (c.error) {
            EXPECT_EQ(c.communication, Music::isCommunicationErrorCode(*c.error)) << *c.error;
        }
    }
    EXPECT_EQ(0, RefreshServiceResult::createSuccess()->status);
    EXPECT_EQ(2, RefreshServiceResult::createCancelled()->status);
}

// One connection to the watch behind the tunnel, with the key of the
// tracker's record.
class TunnelConnections : public Music::ConnectionManager {
public:
    explicit TunnelConnections(std::string url) : url_(std::move(url)) {}

    // The first call with a tracker builds the connection from that tracker's key. Later calls
    // return the same one, whichever tracker they name, until releaseConnection() drops it.
    std::shared_ptr<WebDav::Connection> connection(const std::shared_ptr<Music::Tracker>& tracker) override {
        if (!tracker)
            return nullptr;
        if (!held_)
            held_ = WebDav::Connection::create({url_, tracker->trackerInfo().data.psk, true},
                                               std::make_shared<MVWebDavAPI>());
        return held_;
    }

    // Counts calls, not connections: a release with nothing held still adds one.
    void releaseConnection() override {
        ++released;
        held_.reset();
    }

    // Atomic because a job may run on another thread than the test, as in the cancellation test.
    std::atomic<int> released{0};

private:
    const std::string url_;
    std::shared_ptr<WebDav::Connection> held_;
};

// Reads the service's result when the new data arrives.
class DataListener : public Music::DeviceDataProvider::Listener {
public:
    // Asks for the status from inside the notice, which freezes the order of events: a null
    // resultWhenPublished means that the data went out before the run had its result.
    void deviceDataChanged(const std::shared_ptr<Music::DeviceDataProvider>& provider) override {
        ++calls;
        data = provider->deviceData();
        if (const auto refresh = service.lock())
            resultWhenPublished = refresh->status().result;
    }

    // Weak: the service holds the provider, which holds the listener.
    std::weak_ptr<RefreshService> service;
    int calls = 0;
    std::shared_ptr<const Music::DeviceData> data;
    // Overwritten at each notice that finds the service alive, so it tells of the latest one.
    std::shared_ptr<const RefreshServiceResult> resultWhenPublished;
};

class RefreshServiceTest : public testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests may use
    // service_ and connections_ without a null check. TearDown() still runs in both cases, and so
    // touches nothing but peers_.
    void SetUp() override {
        if (testsupport::findProgram("stunnel4").empty())
            GTEST_SKIP() << "stunnel4 is not installed";
        ASSERT_TRUE(peers_.start());
        trackers_ = Music::TrackerManager::create(peers_.makeApi(), nullptr, nullptr);
        connections_ = std::make_shared<TunnelConnections>(peers_.watchUrl());
        service_ = std::make_shared<RefreshService>(loop_, provider_);
        // Set before the listener is added, so that no notice finds the weak pointer empty.
        listener_->service = service_;
        provider_->addListener(listener_);
    }

    void TearDown() override { EXPECT_EQ(std::vector<std::string>{}, peers_.linesWithSecrets()); }

    // One job of a burst: the cache lives as long as the burst.
    void runJobs() { loop_->drain(Music::ServiceParams{cache_, connections_, trackers_}); }

    // Runs one whole job on the calling thread and returns the stored result. The result is null
    // if the run ended without one, and the callers that read its status directly rely on there
    // being one.
    std::shared_ptr<const RefreshServiceResult> refresh() {
        EXPECT_TRUE(service_->start());
        runJobs();
        return service_->status().result;
    }

    testpeers::MusicPeers peers_;
    std::shared_ptr<Music::TrackerManager> trackers_;
    std::shared_ptr<TunnelConnections> connections_;
    std::shared_ptr<synctest::ManualRunLoop> loop_ = std::make_shared<synctest::ManualRunLoop>();
    std::shared_ptr<Music::MutableDeviceDataProvider> provider_ = Music::MutableDeviceDataProvider::create();
    std::shared_ptr<RefreshService> service_;
    std::shared_ptr<DataListener> listener_ = std::make_shared<DataListener>();
    // Shared by all jobs until a test puts a new one in its place.
    std::shared_ptr<Music::PersonalMusicCache> cache_ = Music::PersonalMusicCache::create();
};

TEST_F(RefreshServiceTest, PublishesTheWatchLibraryAndStorageBeforeItSucceeds) {
    const auto list = synctest::playlist("fa", "Run", {synctest::track("fa", "k1", "One")});
    synctest::seedPlaylist(peers_.watch, list);
    synctest::seedMasterAndAllTracks(peers_.watch, {list});

    EXPECT_TRUE(service_->start());
    // The second start is accepted too but joins the job already queued, hence one job in the
    // loop.
    EXPECT_TRUE(service_->start());
    EXPECT_EQ(1u, loop_->jobs.size());
    EXPECT_EQ(Music::Service::Scheduled, service_->status().state);
    runJobs();

    const auto result = service_->status().result;
    ASSERT_TRUE(result);
    EXPECT_EQ(0, result->status);
    EXPECT_EQ(0, result->errorKind);
    ASSERT_EQ(1, listener_->calls);
    // No result yet at the time of the notice: whoever waits for the success finds the new data
    // already in place.
    EXPECT_FALSE(listener_->resultWhenPublished);
    ASSERT_TRUE(listener_->data);
    EXPECT_EQ(1u, listener_->data->playlists.count(list->description.identity.text));
    ASSERT_TRUE(listener_->data->storageInfo);
    EXPECT_EQ(2000000000u, listener_->data->storageInfo->totalBytes);
    EXPECT_EQ(1, peers_.webApi.count(StandInWebApi::Devices));

    // A second job of the same burst knows the watch: no question to the web API.
    EXPECT_EQ(0, refresh()->status);
    EXPECT_EQ(1, peers_.webApi.count(StandInWebApi::Devices));
    // After an idle moment the cache is new, and the web API is asked again.
    cache_ = Music::PersonalMusicCache::create();
    EXPECT_EQ(0, refresh()->status);
    EXPECT_EQ(2, peers_.webApi.count(StandInWebApi::Devices));
}

TEST_F(RefreshServiceTest, FailuresOfTheConnectStepAndTheLibraryRead) {
    // The account has no music watch.
    peers_.webApi.setReply(StandInWebApi::Devices, {200, "[]"});
    auto result = refresh();
    EXPECT_EQ(1, result->status);
    EXPECT_EQ(2, result->errorKind);
    // The release is expected even though the run failed before there was a watch to connect to.
    EXPECT_EQ(1, connections_->released);
    EXPECT_EQ(0, listener_->calls);

    // The watch is gone.
    peers_.webApi.clearReply(StandInWebApi::Devices);
    // With the web API's normal reply back, the lookup works again, so this failure comes from the
    // watch itself. Both cases share kind 2.
    peers_.loseWatch();
    result = refresh();
    EXPECT_EQ(1, result->status);
    EXPECT_EQ(2, result->errorKind);

    // The master playlist answers an HTTP error: a common failure.
    ASSERT_TRUE(peers_.regainWatch());
    peers_.watch.failRequest("GET", "/personal/playlists.jspf", 403);
    result = refresh();
    EXPECT_EQ(1, result->status);
    // The watch did answer, so this is not a communication error: kind 1, not 2.
    EXPECT_EQ(1, result->errorKind);
    EXPECT_EQ(0, listener_->calls);
}

TEST_F(RefreshServiceTest, AFailedReservationLeavesTheRunSuccessful) {
    peers_.webApi.setReply(StandInWebApi::Storage, {500, "{}"});
    peers_.webApi.setReply(StandInWebApi::Services, {500, "{}"});
    EXPECT_EQ(0, refresh()->status);
    ASSERT_TRUE(listener_->data);
    // The library is published without the storage numbers, so readers of the data must be ready
    // for a null storageInfo.
    EXPECT_FALSE(listener_->data->storageInfo);
}

// The connection's reading meets a playlist folder that cannot be read: the
// playlist keeps its row when the screens showed it before, and its room in
// the reservation either way.
TEST_F(RefreshServiceTest, AFolderThatCannotBeReadKeepsItsRowAndItsRoom) {
    const auto list = synctest::playlist("fa", "Run", {synctest::track("fa", "k1", "One")});
    synctest::seedPlaylist(peers_.watch, list);
    synctest::seedMasterAndAllTracks(peers_.watch, {list});
    // What the web API holds for the music service, as bytes and number of entities. The count of
    // -1 marks a missing service, which no real reservation can be mistaken for.
    const auto reservation = [this] {
        const auto music = peers_.webApi.storageService(StandInWebApi::MusicServiceId);
        return music ? std::make_pair(music->allocatedBytes, music->numEntities) : std::make_pair(uint64_t(0), -1);
    };
    // This whole refresh does two things for the rounds below: it puts the row into provider_ and
    // gives the reservation to compare with.
    ASSERT_EQ(0, refresh()->status);
    const auto whole = reservation();
    ASSERT_EQ(whole, std::make_pair(uint64_t(list->sizeInBytes()), 1));

    for (const bool shownBefore : {true, false}) {
        SCOPED_TRACE(shownBefore ? "shown before" : "never shown");
        for (int i = 0; i < 4; ++i)
            peers_.watch.failRequest("PROPFIND", "/personal/fa", 403);
        // After an idle moment, as at a new connection; a new program has
        // shown nothing yet.
        cache_ = Music::PersonalMusicCache::create();
        auto provider = shownBefore ? provider_ : Music::MutableDeviceDataProvider::create();
        // Both services post to the same loop, so runJobs() serves either. The new one starts with
        // an empty provider, which is why its row count is 0 while the reservation stays whole.
        auto service = shownBefore ? service_ : std::make_shared<RefreshService>(loop_, provider);
        ASSERT_TRUE(service->start());
        runJobs();
        ASSERT_TRUE(service->status().result);
        EXPECT_EQ(reservation(), whole);
        ASSERT_TRUE(provider->deviceData());
        EXPECT_EQ(provider->deviceData()->playlists.count(list->description.identity.text), shownBefore ? 1u : 0u);
        peers_.watch.clearFaults();
    }
}

TEST_F(RefreshServiceTest, Cancellation) {
    // Idle: nothing happens.
    service_->cancel();
    EXPECT_FALSE(service_->status().result);

    // Scheduled: cancelled at once, and the queued job does nothing.
    ASSERT_TRUE(service_->start());
    service_->cancel();
    ASSERT_TRUE(service_->status().result);
    EXPECT_EQ(2, service_->status().result->status);
    EXPECT_EQ(Music::Service::Idle, service_->status().state);
    runJobs();
    // The drained job never got as far as the first question.
    EXPECT_EQ(0, peers_.webApi.count(StandInWebApi::Devices));

    // Running: the web API's question is given up.
    peers_.webApi.setDelay(StandInWebApi::Devices, std::chrono::seconds(30));
    ASSERT_TRUE(service_->start());
    // The job blocks on the delayed answer, so it needs a thread of its own while this one
    // cancels.
    auto running = std::async(std::launch::async, [this] { runJobs(); });
    // Waiting for the question to arrive makes sure the cancel meets a running job and not a
    // scheduled one, which the step above covers.
    ASSERT_TRUE(testsupport::waitFor([this] { return peers_.webApi.count(StandInWebApi::Devices) == 1; }));
    service_->cancel();
    // Joins the job, so that the result read next is final.
    running.get();
    const auto result = service_->status().result;
    ASSERT_TRUE(result);
    EXPECT_EQ(2, result->status);
    EXPECT_EQ(0, result->errorKind);

    // A new start begins uncancelled; after stop, none is accepted.
    peers_.webApi.setDelay(StandInWebApi::Devices, std::chrono::milliseconds(0));
    EXPECT_EQ(0, refresh()->status);
    service_->stop();
    EXPECT_FALSE(service_->start());
}

}  // namespace
