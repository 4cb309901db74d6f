#pragma once

#include "music/device/DeviceParams.h"
#include "music/device/InternalConnectionManager.h"
#include "music/device/InternalServiceRunLoop.h"
#include "music/sync/devicedata/RefreshService.h"
#include "music/sync/service/SyncService.h"
#include "webdav/ConnectionConfig.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Music {

class DeviceDataProvider;
class MutableDeviceDataProvider;

// The user's watch on the music side: it owns the connection to the watch,
// the run loop on which every job of its music services runs, the services
// themselves and the data provider they publish through, and it follows the
// services' activity as a connection state that it announces to listeners.
// It never opens a connection by itself: connect only starts a refresh.
//
// Listeners hear every change in the order the changes were made, with no
// lock of the device held, so that a listener may take a lock of its own that
// another thread holds while it calls the device. A change made while
// listeners are being told (from a listener, or from another thread) is told
// right after, by the thread that is telling them.
class MovaroMusicDevice : public std::enable_shared_from_this<MovaroMusicDevice> {
public:
    using Params = DeviceParams;
    using InternalRefreshService = RefreshService;
    using InternalSyncService = SyncService;

    struct State {
        enum : int { Disconnected = 0, Connecting = 1, Connected = 2, Terminated = 3 };
        enum : int { None = 0, RefreshFailed = 1, SyncFailed = 2 };

        int state = Disconnected;
        int reason = None;

        bool operator==(const State& other) const { return state == other.state && reason == other.reason; }
        bool operator!=(const State& other) const { return !(*this == other); }
    };

    class Listener {
    public:
        virtual void stateChanged(const std::shared_ptr<MovaroMusicDevice>& device, const State& oldState,
                                  const State& newState) = 0;

    protected:
        virtual ~Listener() = default;
    };

    static std::shared_ptr<MovaroMusicDevice> create(const Params& params);
    // Lets the connection go for good and stops both services.
    ~MovaroMusicDevice();

    MovaroMusicDevice(const MovaroMusicDevice&) = delete;
    MovaroMusicDevice& operator=(const MovaroMusicDevice&) = delete;

    State state() const;
    // Starts a refresh when disconnected; true also while connecting, false
    // when connected or terminated.
    bool connect();
    // False for an empty listener and once the device is terminated.
    bool addListener(const std::shared_ptr<Listener>& listener);
    void removeListener(const std::shared_ptr<Listener>& listener);
    // Final: listeners hear of the termination and are let go, and the
    // connection and services are shut down on a thread of their own.
    void close();
    // Ends the watch's keep-alive session; the connection stays.
    void closeSession();

    const Params& params() const { return params_; }
    std::shared_ptr<DeviceDataProvider> deviceDataProvider() const;
    const std::shared_ptr<InternalRefreshService>& refreshService() const { return refreshService_; }
    const std::shared_ptr<InternalSyncService>& syncService() const { return syncService_; }
    // Whether the services' jobs have all run to their end, the last one's
    // closing words to the watch included, and the next job starts with a
    // model of the watch's library of its own.
    bool servicesIdle() const { return runLoop_->isIdle(); }
    WebDav::ConnectionConfig connectionConfig() const;

private:
    class InternalRefreshServiceListener;
    class InternalSyncServiceListener;
    struct Notification {
        State oldState;
        State newState;
        std::vector<std::shared_ptr<Listener>> listeners;
    };

    explicit MovaroMusicDevice(const Params& params);

    // The reaction to a service's change of state: connecting when it leaves
    // idle, and by its result when it returns to idle.
    // errorKind is that of the service's result, none without one; a lost
    // watch gives lostReason.
    void serviceStateChanged(Service::State oldState, Service::State newState, std::optional<int> errorKind,
                             int lostReason);
    // A sync that starts a playlist operation has reached the watch.
    void syncOperationStarted();
    // The three below are called with the device mutex held.
    void setState(const State& newState);
    void markConnecting();
    void markDisconnected(int reason);
    // Tells the queued changes unless another call is telling them already.
    void deliverNotifications();
    void shutdownInternals();

    const Params params_;
    const std::shared_ptr<MutableDeviceDataProvider> dataProvider_;
    const std::shared_ptr<InternalConnectionManager> connectionManager_;
    const std::shared_ptr<InternalServiceRunLoop> runLoop_;
    const std::shared_ptr<InternalRefreshService> refreshService_;
    const std::shared_ptr<InternalSyncService> syncService_;
    mutable std::recursive_mutex mutex_;
    State connectionState_;
    std::set<std::shared_ptr<Listener>> listeners_;
    std::deque<Notification> notifications_;
    bool delivering_ = false;
};

}  // namespace Music
