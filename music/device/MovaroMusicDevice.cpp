/*
 * Turns the activity of the refresh and sync services into one connection state and announces its
 * changes. Each service reports to a small listener, which reads the result and passes it to the
 * device; the device changes its state under the mutex and queues a notification with the
 * listeners of that moment. The queue is emptied afterwards with the mutex released. Terminated is
 * the final state: no change gets past it, and the connection and services are then shut down.
 */
#include "music/device/MovaroMusicDevice.h"

#include "music/device/BackgroundThreads.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/sync/tracker/TrackerManager.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "webdav/Connection.h"
#include "webdav/Session.h"

#include <utility>

namespace Music {

// Follows the refresh service for a device it does not keep alive.
class MovaroMusicDevice::InternalRefreshServiceListener : public BaseServiceListener {
public:
    explicit InternalRefreshServiceListener(std::weak_ptr<MovaroMusicDevice> device) : device_(std::move(device)) {}

    void stateChanged(const std::shared_ptr<Service>& service, Service::State oldState,
                      Service::State newState) override {
        const std::shared_ptr<MovaroMusicDevice> device = device_.lock();
        // Once the last owner has let the device go, the weak pointer no longer locks. A service
        // stopped by the destructor therefore changes no state here and cannot lead to
        // shared_from_this on a dying device.
        if (!device || service.get() != device->refreshService_.get())
            return;
        std::optional<int> errorKind;
        if (const auto result = device->refreshService_->status().result)
            errorKind = result->errorKind;
        device->serviceStateChanged(oldState, newState, errorKind, State::RefreshFailed);
    }

private:
    const std::weak_ptr<MovaroMusicDevice> device_;
};

// Follows the sync service for a device it does not keep alive. A sync that
// loses the watch during its playlist operations is the sync's failure; at
// any other stage the watch was lost as a refresh loses it.
class MovaroMusicDevice::InternalSyncServiceListener : public SyncServiceListener {
public:
    explicit InternalSyncServiceListener(std::weak_ptr<MovaroMusicDevice> device) : device_(std::move(device)) {}

    void stateChanged(const std::shared_ptr<Service>& service, Service::State oldState,
                      Service::State newState) override {
        const std::shared_ptr<MovaroMusicDevice> device = device_.lock();
        if (!device || service.get() != device->syncService_.get())
            return;
        std::optional<int> errorKind;
        // Holds for a result of any other stage: a watch lost before the operations counts as
        // RefreshFailed, one lost during them as SyncFailed.
        int lostReason = State::RefreshFailed;
        if (const auto result = device->syncService_->status().result) {
            errorKind = result->errorKind;
            if (result->stage == SyncServiceResult::Operations)
                lostReason = State::SyncFailed;
        }
        device->serviceStateChanged(oldState, newState, errorKind, lostReason);
    }

    void operationStarted(const std::shared_ptr<SyncService>& service,
                          const std::shared_ptr<SyncServiceOperation>& /*operation*/) override {
        const std::shared_ptr<MovaroMusicDevice> device = device_.lock();
        if (device && service == device->syncService_)
            device->syncOperationStarted();
    }

private:
    const std::weak_ptr<MovaroMusicDevice> device_;
};

// The service listeners need a weak pointer to the device, which exists only once a shared pointer
// owns it, so they are added here and not in the constructor.
std::shared_ptr<MovaroMusicDevice> MovaroMusicDevice::create(const Params& params) {
    std::shared_ptr<MovaroMusicDevice> device(new MovaroMusicDevice(params));
    device->refreshService_->addListener(std::make_shared<InternalRefreshServiceListener>(device));
    device->syncService_->addListener(std::make_shared<InternalSyncServiceListener>(device));
    return device;
}

// Members are built in the order the class declares them, and each uses earlier ones: the run loop
// takes the connection manager, the services take the run loop and the data provider. Keep that
// order when adding a member.
MovaroMusicDevice::MovaroMusicDevice(const Params& params)
    : params_(params),
      dataProvider_(MutableDeviceDataProvider::create()),
      connectionManager_(InternalConnectionManager::create(params_)),
      runLoop_(InternalServiceRunLoop::create(connectionManager_, params_.trackerManager)),
      refreshService_(std::make_shared<InternalRefreshService>(runLoop_, dataProvider_)),
      syncService_(std::make_shared<InternalSyncService>(runLoop_, dataProvider_, params_.clock)) {}

MovaroMusicDevice::~MovaroMusicDevice() {
    shutdownInternals();
}

MovaroMusicDevice::State MovaroMusicDevice::state() const {
    MVScopedRecursiveLock lock(mutex_);
    return connectionState_;
}

// Only the call that moves the state away from Disconnected starts the refresh. A second caller
// arriving meanwhile finds Connecting and gets true without starting another.
bool MovaroMusicDevice::connect() {
    bool accepted = false;
    bool startRefresh = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (connectionState_.state == State::Disconnected) {
            setState(State{State::Connecting, connectionState_.reason});
            accepted = startRefresh = true;
        } else {
            accepted = connectionState_.state == State::Connecting;
        }
    }
    deliverNotifications();
    // Without the device mutex: the service's own lock comes first.
    if (startRefresh)
        refreshService_->start();
    return accepted;
}

// Adding a listener twice keeps one entry and still returns true. The current state is not
// announced to a new listener; it hears later changes only.
bool MovaroMusicDevice::addListener(const std::shared_ptr<Listener>& listener) {
    MVScopedRecursiveLock lock(mutex_);
    if (!listener || connectionState_.state == State::Terminated)
        return false;
    listeners_.insert(listener);
    return true;
}

// A change queued before the removal carries its own list of listeners, so the removed one may
// still be told of it.
void MovaroMusicDevice::removeListener(const std::shared_ptr<Listener>& listener) {
    if (!listener)
        return;
    MVScopedRecursiveLock lock(mutex_);
    listeners_.erase(listener);
}

void MovaroMusicDevice::close() {
    std::shared_ptr<MovaroMusicDevice> self;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (connectionState_.state == State::Terminated)
            return;
        self = shared_from_this();
        // Before the listeners are cleared, because the notification copies them; the other way
        // round nobody would hear of the termination.
        setState(State{State::Terminated, State::None});
        listeners_.clear();
    }
    deliverNotifications();
    // The watch may take long to answer the closing requests: nobody waits.
    if (!BackgroundThreads::instance().run([self] { self->shutdownInternals(); }))
        shutdownInternals();
}

void MovaroMusicDevice::closeSession() {
    {
        MVScopedRecursiveLock lock(mutex_);
        if (connectionState_.state == State::Terminated)
            return;
    }
    const std::shared_ptr<Tracker> tracker = params_.trackerManager ? params_.trackerManager->currentTracker() : nullptr;
    if (!tracker)
        return;
    // This may make a new connection when none with the tracker's settings is held. The device
    // mutex is free by now, so callers of state() do not wait for it.
    const std::shared_ptr<WebDav::Connection> connection = connectionManager_->connection(tracker);
    if (!connection)
        return;
    if (const std::shared_ptr<WebDav::Session> session = connection->currentSession())
        session->close();
    connection->clearSession();
}

std::shared_ptr<DeviceDataProvider> MovaroMusicDevice::deviceDataProvider() const {
    return dataProvider_;
}

WebDav::ConnectionConfig MovaroMusicDevice::connectionConfig() const {
    return connectionManager_->currentConnectionConfig();
}

// A service leaving idle marks the device as connecting; steps between active states change
// nothing. Back at idle, a Communication error means the watch was lost, while any other kind,
// success or failure, counts as connected. Without a result the state stays as it was.
void MovaroMusicDevice::serviceStateChanged(Service::State oldState, Service::State newState,
                                            std::optional<int> errorKind, int lostReason) {
    {
        MVScopedRecursiveLock lock(mutex_);
        if (newState != Service::Idle) {
            if (oldState == Service::Idle && Service::isActive(newState))
                markConnecting();
        } else if (errorKind) {
            if (*errorKind == static_cast<int>(SyncErrorKind::Communication))
                markDisconnected(lostReason);
            else
                setState(State{State::Connected, State::None});
        }
    }
    deliverNotifications();
}

// Shows the watch as connected while the sync is still running. Later operations of the same sync
// find the state unchanged and queue nothing.
void MovaroMusicDevice::syncOperationStarted() {
    {
        MVScopedRecursiveLock lock(mutex_);
        setState(State{State::Connected, State::None});
    }
    deliverNotifications();
}

// Each real change queues one notification, with the old state, the new state and the listeners of
// this moment. The caller has to call deliverNotifications once it has released the mutex.
void MovaroMusicDevice::setState(const State& newState) {
    if (connectionState_.state == State::Terminated || newState == connectionState_)
        return;
    Notification notification{connectionState_, newState, {listeners_.begin(), listeners_.end()}};
    connectionState_ = newState;
    notifications_.push_back(std::move(notification));
}

// A service that starts while the device is connected leaves it connected. From Disconnected the
// earlier reason is carried along, which markDisconnected relies on.
void MovaroMusicDevice::markConnecting() {
    if (connectionState_.state == State::Disconnected)
        setState(State{State::Connecting, connectionState_.reason});
}

// For example, Disconnected with SyncFailed becomes Connecting with SyncFailed on connect; if that
// refresh loses the watch too, the reason is still SyncFailed and not RefreshFailed. Reaching
// Connected sets it back to None.
void MovaroMusicDevice::markDisconnected(int reason) {
    // A sync that lost the watch stays the reason until the watch answers again.
    setState(State{State::Disconnected, connectionState_.reason == State::SyncFailed ? State::SyncFailed : reason});
}

// Call this without holding the mutex: it is recursive, so the unlock below gives back one level
// only, and listeners would run under an outer lock. The flag makes a nested or parallel call
// return at once, and the loop already running picks up what that call queued, which keeps the
// order.
void MovaroMusicDevice::deliverNotifications() {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (delivering_)
        return;
    delivering_ = true;
    // The device may be let go by a listener while it is told.
    const std::shared_ptr<MovaroMusicDevice> self = shared_from_this();
    while (!notifications_.empty()) {
        const Notification notification = std::move(notifications_.front());
        notifications_.pop_front();
        lock.unlock();
        for (const std::shared_ptr<Listener>& listener : notification.listeners)
            listener->stateChanged(self, notification.oldState, notification.newState);
        lock.lock();
    }
    delivering_ = false;
}

// The connection goes first and for good, so that a job still running while the services stop gets
// no new one. After close the destructor comes here again and finds no connection left to release.
void MovaroMusicDevice::shutdownInternals() {
    connectionManager_->releaseConnection(true);
    refreshService_->stop();
    syncService_->stop();
}

}  // namespace Music
