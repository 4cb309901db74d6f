/*
 * Owns the current device and mirrors its connection state and error in connection_. rebind and
 * unbind both go through makeCurrent, which swaps the device, moves the listener and takes over
 * the new state; later changes come in through deviceStatusChanged. Both record the change under
 * mutex_ and announce it after releasing the lock, so listeners are free to call back into the
 * manager from other threads.
 */
#include "music/context/MVMusicDeviceManager.h"

#include "toolkit/LogRoute.h"
#include "toolkit/MVScopedRecursiveLock.h"

namespace {

const char* const kDeviceManagerTag = "MVMusicDeviceManager";

}  // namespace

// The manager has to be owned by a shared_ptr, as it is here: makeCurrent hands out
// weak_from_this(), and an empty one would make attach register nothing.
std::shared_ptr<MVMusicDeviceManager> MVMusicDeviceManager::create() {
    return std::make_shared<MVMusicDeviceManager>();
}

MVMusicDeviceManager::MVMusicDeviceManager() = default;

// The device is closed without telling the delegate or the listeners.
MVMusicDeviceManager::~MVMusicDeviceManager() {
    deviceListener_.detach();
    if (device_)
        device_->close();
}

// A new device is made even when the parameters equal the current ones, so callers that want to
// keep the device compare first, as MVMusicContext::updateDevice does.
bool MVMusicDeviceManager::rebind(const Music::MovaroMusicDevice::Params& params) {
    logInfoFormat("[%s] rebind", kDeviceManagerTag);
    makeCurrent(Music::MovaroMusicDevice::create(params));
    return true;
}

void MVMusicDeviceManager::unbind() {
    {
        // The lock is let go before makeCurrent, which calls out to others and checks the device
        // again under its own lock.
        MVScopedRecursiveLock lock(mutex_);
        if (!device_)
            return;
    }
    logInfoFormat("[%s] unbind", kDeviceManagerTag);
    makeCurrent(nullptr);
}

// With no device the result is empty, which makes MVMusicContext::updateDevice go on to create
// one.
std::optional<Music::MovaroMusicDevice::Params> MVMusicDeviceManager::currentDeviceParams() {
    MVScopedRecursiveLock lock(mutex_);
    if (!device_)
        return std::nullopt;
    return device_->params();
}

std::shared_ptr<Music::MovaroMusicDevice> MVMusicDeviceManager::device() {
    MVScopedRecursiveLock lock(mutex_);
    return device_;
}

MVMusicDeviceConnectionState MVMusicDeviceManager::connectionState() {
    MVScopedRecursiveLock lock(mutex_);
    return connection_.state;
}

MVMusicDeviceError MVMusicDeviceManager::connectionError() {
    MVScopedRecursiveLock lock(mutex_);
    return connection_.reason;
}

void MVMusicDeviceManager::addListener(MVMusicDeviceManagerListener* listener) {
    listeners_.add(listener);
}

void MVMusicDeviceManager::removeListener(MVMusicDeviceManagerListener* listener) {
    listeners_.remove(listener);
}

void MVMusicDeviceManager::setDelegate(MVMusicDeviceManagerDelegate* delegate) {
    delegate_.set(delegate);
}

std::string MVMusicDeviceManager::stateName(MVMusicDeviceConnectionState state) {
    switch (state) {
    case Pair::Disconnected:
        return "disconnected";
    case Pair::Connecting:
        return "connecting";
    case Pair::Connected:
        return "connected";
    case Pair::Terminated:
        return "terminated";
    default:
        return "unknown";
    }
}

std::string MVMusicDeviceManager::errorName(MVMusicDeviceError error) {
    switch (error) {
    case Pair::None:
        return "none";
    case Pair::RefreshFailed:
        return "refresh failed";
    case Pair::SyncFailed:
        return "sync failed";
    default:
        return "unknown";
    }
}

// For example, Pair::Connected with Pair::RefreshFailed gives "connected(refresh failed)".
std::string MVMusicDeviceManager::statusText(MVMusicDeviceConnectionState state, MVMusicDeviceError error) {
    return stateName(state) + "(" + errorName(error) + ")";
}

void MVMusicDeviceManager::deviceStatusChanged(const std::shared_ptr<Music::MovaroMusicDevice>& device,
                                               const Music::MovaroMusicDevice::State& /*oldState*/,
                                               const Music::MovaroMusicDevice::State& newState) {
    std::optional<Change> change;
    {
        MVScopedRecursiveLock lock(mutex_);
        // A change from a device that has been replaced may still arrive; it must not overwrite
        // the state of the current one.
        if (!device || device != deviceListener_.device())
            return;
        change = applyConnectionStatus(newState);
    }
    if (change)
        announceConnectionStatus(*change);
}

void MVMusicDeviceManager::makeCurrent(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    std::shared_ptr<Music::MovaroMusicDevice> old;
    std::optional<Change> change;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (device == device_)
            return;
        logDebugFormat("[%s] Current device was changed", kDeviceManagerTag);
        old = device_;
        device_ = device;
        // With no device, this default value becomes the connection status.
        Pair pair;
        if (device) {
            // A device that refuses the listener (it is closed) is still read
            // once.
            deviceListener_.attach(weak_from_this(), device);
            // The state is read after attaching, so a change in between is not missed. A change
            // reported on another thread waits for mutex_ in deviceStatusChanged and is applied
            // after this one.
            pair = device->state();
        } else {
            deviceListener_.detach();
        }
        change = applyConnectionStatus(pair);
    }
    // By now the old device has lost the listener, so states it reports while closing do not reach
    // connection_. Closing it outside the lock keeps other threads from waiting on it.
    if (old)
        old->close();
    if (change)
        announceConnectionStatus(*change);

    // The delegate is told before the listeners, so the context has already moved its services to
    // the new device when the listeners hear of it. Both come after the connection status, which
    // listeners therefore get first.
    delegate_.call([&](MVMusicDeviceManagerDelegate* delegate) { delegate->currentDeviceChanged(this, device); });
    listeners_.notify([this](MVMusicDeviceManagerListener* listener) { listener->currentDeviceChanged(this); });
}

// The caller holds mutex_. An unchanged pair gives an empty result, and then nothing is announced.
std::optional<MVMusicDeviceManager::Change> MVMusicDeviceManager::applyConnectionStatus(const Pair& pair) {
    if (pair == connection_)
        return std::nullopt;
    const Pair old = connection_;
    connection_ = pair;
    logInfoFormat("[%s] Connection state is changed %d -> %d", kDeviceManagerTag, old.state, pair.state);
    logInfoFormat("[%s] Connection status was changed [%s] -> [%s]", kDeviceManagerTag, statusText(old.state, old.reason).c_str(),
                  statusText(pair.state, pair.reason).c_str());
    return Change(old, pair);
}

// Called without mutex_. The listeners get the two pairs of this very change, while
// connectionState() may already return a newer one.
void MVMusicDeviceManager::announceConnectionStatus(const Change& change) {
    const Pair& from = change.first;
    const Pair& to = change.second;
    listeners_.notify([&](MVMusicDeviceManagerListener* listener) {
        listener->connectionStatusChanged(this, from.state, from.reason, to.state, to.reason);
    });
}
