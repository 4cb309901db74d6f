/*
 * Passes a device's state changes to a delegate through an internal listener object that can
 * outlive the attachment. Attaching to another device first detaches from the old one, and a
 * failed attach also ends detached.
 */
#include "music/context/MVMusicDeviceListener.h"

#include <utility>

MVMusicDeviceListenerInternal::MVMusicDeviceListenerInternal(std::weak_ptr<MVMusicDeviceListenerDelegate> delegate)
    : delegate_(std::move(delegate)) {}

void MVMusicDeviceListenerInternal::setDelegate(std::weak_ptr<MVMusicDeviceListenerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(delegate);
}

void MVMusicDeviceListenerInternal::stateChanged(const std::shared_ptr<Music::MovaroMusicDevice>& device,
                                                 const Music::MovaroMusicDevice::State& oldState,
                                                 const Music::MovaroMusicDevice::State& newState) {
    std::shared_ptr<MVMusicDeviceListenerDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The strong pointer keeps the delegate alive during the call, which is made after the
        // lock is released so that the delegate may call setDelegate without a deadlock.
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->deviceStatusChanged(device, oldState, newState);
}

MVMusicDeviceListener::~MVMusicDeviceListener() {
    detach();
}

bool MVMusicDeviceListener::attach(const std::weak_ptr<MVMusicDeviceListenerDelegate>& delegate,
                                   const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    if (!device || delegate.expired()) {
        detach();
        return false;
    }
    if (device == device_ && internalListener_) {
        internalListener_->setDelegate(delegate);
        return true;
    }
    detach();
    internalListener_ = std::make_shared<MVMusicDeviceListenerInternal>(delegate);
    device_ = device;
    // device_ is set before registering, so a refusal can be undone by the ordinary detach.
    if (!device_->addListener(internalListener_)) {
        detach();
        return false;
    }
    return true;
}

void MVMusicDeviceListener::detach() {
    if (device_ && internalListener_)
        device_->removeListener(internalListener_);
    device_.reset();
    // This stops calls that have not yet fetched their delegate. One that already has still goes
    // through, and MVMusicDeviceManager::deviceStatusChanged drops it because the device no longer
    // matches.
    if (internalListener_)
        internalListener_->setDelegate(std::weak_ptr<MVMusicDeviceListenerDelegate>());
    internalListener_.reset();
}
