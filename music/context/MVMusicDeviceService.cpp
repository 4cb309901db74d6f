#include "music/context/MVMusicDeviceService.h"

#include "toolkit/MVScopedRecursiveLock.h"

void MVMusicDeviceService::setDevice(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    MVScopedRecursiveLock lock(deviceMutex_);
    if (device == device_ || (device && !started))
        return;
    const std::shared_ptr<Music::MovaroMusicDevice> old = device_;
    device_ = device;
    if (old)
        unbound(old);
    if (device)
        bound(device);
}

std::shared_ptr<Music::MovaroMusicDevice> MVMusicDeviceService::device() {
    MVScopedRecursiveLock lock(deviceMutex_);
    return device_;
}
