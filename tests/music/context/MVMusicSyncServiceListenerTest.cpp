/*
 * Binds a sync listener to a service and checks that its delegate hears of the state changes until
 * the listener is unbound. The service sits on a run loop that the test does not turn, so its
 * state changes through the calls of start(), cancel() and stop() made here.
 */
#include "tests/support/ModelBuilders.h"
#include "tests/support/ManualRunLoop.h"

#include "music/context/MVMusicSyncServiceListener.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingSyncDelegate : public MVMusicSyncServiceListenerDelegate {
public:
    void syncStateChanged(const std::shared_ptr<Music::SyncService>& service, Music::Service::State oldState,
                          Music::Service::State newState) override {
        services.push_back(service);
        events.push_back(std::to_string(oldState) + "->" + std::to_string(newState));
    }
    std::vector<std::shared_ptr<Music::SyncService>> services;
    std::vector<std::string> events;
};

// Parameters with one playlist to delete, which is enough for start() to accept them.
Music::SyncService::Params deleting() {
    Music::SyncService::Params params;
    params.playlistsToDelete = {modeltest::remotePlaylist({{"a", modeltest::remoteTrack("a")}})};
    return params;
}

TEST(MVMusicSyncServiceListenerTest, ForwardsTheBoundServicesChangesWhileADelegateIsSet) {
    const auto loop = std::make_shared<synctest::ManualRunLoop>();
    const auto service =
        std::make_shared<Music::SyncService>(loop, Music::MutableDeviceDataProvider::create());
    const auto listener = MVMusicSyncServiceListener::create();
    RecordingSyncDelegate delegate;
    // A missing service or delegate is refused, and the refusal leaves the listener free for the
    // good call that follows.
    EXPECT_FALSE(listener->bind(nullptr, &delegate));
    EXPECT_FALSE(listener->bind(service, nullptr));
    ASSERT_TRUE(listener->bind(service, &delegate));
    EXPECT_EQ(service, listener->service());
    ASSERT_TRUE(service->start(deleting(), true));
    service->cancel();
    EXPECT_EQ((std::vector<std::string>{"0->1", "1->0"}), delegate.events);
    EXPECT_EQ(service, delegate.services.front());

    listener->unbind();
    EXPECT_FALSE(listener->service());
    ASSERT_TRUE(service->start(deleting(), true));
    // The service has started once more, yet the count is still the two events from before
    // unbind().
    EXPECT_EQ(2u, delegate.events.size());
    service->stop();
}

}  // namespace
