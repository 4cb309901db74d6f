/*
 * Guards the latest device data and the listener set with one recursive mutex, which the derived
 * provider shares when it publishes.
 */
#include "music/sync/devicedata/DeviceDataProvider.h"

#include "toolkit/MVScopedRecursiveLock.h"

namespace Music {

std::shared_ptr<const DeviceData> DeviceDataProvider::deviceData() const {
    MVScopedRecursiveLock lock(mutex_);
    return deviceData_;
}

void DeviceDataProvider::addListener(const std::shared_ptr<Listener>& listener) {
    if (!listener)
        return;
    MVScopedRecursiveLock lock(mutex_);
    // A set holds each listener once, so adding it twice still takes one removal.
    listeners_.insert(listener);
}

void DeviceDataProvider::removeListener(const std::shared_ptr<Listener>& listener) {
    if (!listener)
        return;
    MVScopedRecursiveLock lock(mutex_);
    listeners_.erase(listener);
}

}  // namespace Music
