/*
 * Swaps in new device data under the lock, then calls the listeners that were registered at that
 * moment.
 */
#include "music/sync/devicedata/MutableDeviceDataProvider.h"

#include "toolkit/MVScopedRecursiveLock.h"

namespace Music {

std::shared_ptr<MutableDeviceDataProvider> MutableDeviceDataProvider::create() {
    return std::shared_ptr<MutableDeviceDataProvider>(new MutableDeviceDataProvider());
}

void MutableDeviceDataProvider::setDeviceData(const std::shared_ptr<const DeviceData>& data) {
    std::set<std::shared_ptr<Listener>> listeners;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (data == deviceData_)
            return;
        deviceData_ = data;
        // The copy keeps the listeners alive through the calls below and lets them add or remove
        // listeners meanwhile; one removed after this point is still told.
        listeners = listeners_;
    }
    const std::shared_ptr<DeviceDataProvider> self = shared_from_this();
    for (const std::shared_ptr<Listener>& listener : listeners)
        listener->deviceDataChanged(self);
}

}  // namespace Music
