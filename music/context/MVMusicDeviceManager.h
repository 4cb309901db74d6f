#pragma once

#include "music/context/MVMusicDeviceListener.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/library/DelegateSlot.h"
#include "music/library/ListenerSet.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class MVMusicDeviceManager;

// The device's state as the manager keeps it.
using MVMusicDeviceConnectionState = int;
// The device's reason of its last disconnection.
using MVMusicDeviceError = int;

class MVMusicDeviceManagerListener {
public:
    virtual ~MVMusicDeviceManagerListener() = default;
    virtual void currentDeviceChanged(MVMusicDeviceManager* /*manager*/) {}
    virtual void connectionStatusChanged(MVMusicDeviceManager* /*manager*/, MVMusicDeviceConnectionState /*oldState*/,
                                         MVMusicDeviceError /*oldError*/, MVMusicDeviceConnectionState /*newState*/,
                                         MVMusicDeviceError /*newError*/) {}
};

class MVMusicDeviceManagerDelegate {
public:
    virtual ~MVMusicDeviceManagerDelegate() = default;
    virtual void currentDeviceChanged(MVMusicDeviceManager* manager,
                                      const std::shared_ptr<Music::MovaroMusicDevice>& device) = 0;
};

// Owns the music feature's current watch device: each rebind makes a new
// device from new parameters and closes the old one for good. It follows the
// current device's state changes, keeps a copy of its {state, error} pair,
// logs every change and tells its listeners and its delegate.
//
// Listeners and the delegate are called without the manager's lock, and the
// old device is closed only after the lock is released and the manager has
// stopped listening to it: closing announces the termination, which must
// neither reach the manager as a change nor meet its lock.
class MVMusicDeviceManager : public MVMusicDeviceListenerDelegate,
                             public std::enable_shared_from_this<MVMusicDeviceManager> {
public:
    static std::shared_ptr<MVMusicDeviceManager> create();

    MVMusicDeviceManager();
    // Closes the current device, telling nobody.
    ~MVMusicDeviceManager() override;

    MVMusicDeviceManager(const MVMusicDeviceManager&) = delete;
    MVMusicDeviceManager& operator=(const MVMusicDeviceManager&) = delete;

    bool rebind(const Music::MovaroMusicDevice::Params& params);
    void unbind();

    std::optional<Music::MovaroMusicDevice::Params> currentDeviceParams();
    std::shared_ptr<Music::MovaroMusicDevice> device();
    MVMusicDeviceConnectionState connectionState();
    MVMusicDeviceError connectionError();

    void addListener(MVMusicDeviceManagerListener* listener);
    void removeListener(MVMusicDeviceManagerListener* listener);
    // Not owned; null clears it.
    void setDelegate(MVMusicDeviceManagerDelegate* delegate);

    // "disconnected", "connecting", "connected", "terminated", else "unknown".
    static std::string stateName(MVMusicDeviceConnectionState state);
    // "none", "refresh failed", "sync failed", else "unknown".
    static std::string errorName(MVMusicDeviceError error);
    // The state's name with the error's in brackets: "disconnected(refresh failed)".
    static std::string statusText(MVMusicDeviceConnectionState state, MVMusicDeviceError error);

    void deviceStatusChanged(const std::shared_ptr<Music::MovaroMusicDevice>& device,
                             const Music::MovaroMusicDevice::State& oldState,
                             const Music::MovaroMusicDevice::State& newState) override;

private:
    using Pair = Music::MovaroMusicDevice::State;

    // The old pair and the new one.
    using Change = std::pair<Pair, Pair>;

    void makeCurrent(const std::shared_ptr<Music::MovaroMusicDevice>& device);
    // Stores and logs the pair; called with the lock held.
    std::optional<Change> applyConnectionStatus(const Pair& pair);
    void announceConnectionStatus(const Change& change);

    std::recursive_mutex mutex_;
    std::shared_ptr<Music::MovaroMusicDevice> device_;
    MVMusicDeviceListener deviceListener_;
    Pair connection_;

    // Clearing it waits for a call under way.
    Music::DelegateSlot<MVMusicDeviceManagerDelegate> delegate_;
    Music::ListenerSet<MVMusicDeviceManagerListener> listeners_;
};
