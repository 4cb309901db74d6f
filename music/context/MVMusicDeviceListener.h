#pragma once

#include "music/device/MovaroMusicDevice.h"

#include <memory>
#include <mutex>

// Told of the state changes of the device an MVMusicDeviceListener is
// attached to.
class MVMusicDeviceListenerDelegate {
public:
    virtual ~MVMusicDeviceListenerDelegate() = default;
    virtual void deviceStatusChanged(const std::shared_ptr<Music::MovaroMusicDevice>& device,
                                     const Music::MovaroMusicDevice::State& oldState,
                                     const Music::MovaroMusicDevice::State& newState) = 0;
};

// The listener registered with a device: it hands each state change to its
// delegate until it is detached. The delegate is held weakly, so that a
// change still on its way on a device thread never reaches a delegate that
// is gone.
class MVMusicDeviceListenerInternal : public Music::MovaroMusicDevice::Listener {
public:
    explicit MVMusicDeviceListenerInternal(std::weak_ptr<MVMusicDeviceListenerDelegate> delegate);
    ~MVMusicDeviceListenerInternal() override = default;

    void setDelegate(std::weak_ptr<MVMusicDeviceListenerDelegate> delegate);
    void stateChanged(const std::shared_ptr<Music::MovaroMusicDevice>& device,
                      const Music::MovaroMusicDevice::State& oldState,
                      const Music::MovaroMusicDevice::State& newState) override;

private:
    std::mutex mutex_;
    std::weak_ptr<MVMusicDeviceListenerDelegate> delegate_;
};

// Keeps one internal listener registered with at most one device. Used under
// its owner's lock.
class MVMusicDeviceListener {
public:
    MVMusicDeviceListener() = default;
    ~MVMusicDeviceListener();

    MVMusicDeviceListener(const MVMusicDeviceListener&) = delete;
    MVMusicDeviceListener& operator=(const MVMusicDeviceListener&) = delete;

    // Registers with the device for the delegate; false, and detached, without
    // either or when the device refuses (it is closed). The device already
    // registered with only gets the new delegate.
    bool attach(const std::weak_ptr<MVMusicDeviceListenerDelegate>& delegate,
                const std::shared_ptr<Music::MovaroMusicDevice>& device);
    // Unregisters from the device, if any; changes still on their way reach
    // nobody.
    void detach();

    const std::shared_ptr<Music::MovaroMusicDevice>& device() const { return device_; }

private:
    std::shared_ptr<MVMusicDeviceListenerInternal> internalListener_;
    std::shared_ptr<Music::MovaroMusicDevice> device_;
};
