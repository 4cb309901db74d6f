/*
 * Swaps the bound device under the lock and passes the old and the new one to the subclass as an
 * announcement of that swap.
 */
#include "music/context/MVMusicDeviceService.h"

#include <mutex>

namespace {

using Lock = std::lock_guard<MV::AnnouncingMutex>;

}  // namespace

void MVMusicDeviceService::setDevice(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    Lock lock(deviceMutex_);
    // Null skips the started check, so a stopped service can still be unbound.
    if (device == device_ || (device && !started))
        return;
    const std::shared_ptr<Music::MovaroMusicDevice> old = device_;
    device_ = device;
    deviceMutex_.announce([this, old, device] {
        if (old)
            unbound(old);
        if (device)
            bound(device);
    });
}

std::shared_ptr<Music::MovaroMusicDevice> MVMusicDeviceService::device() {
    Lock lock(deviceMutex_);
    return device_;
}
