#pragma once

#include "music/sync/devicedata/DeviceData.h"

#include <memory>
#include <mutex>
#include <set>

namespace Music {

// Hands the latest data of the watch to whoever shows it, and tells its
// listeners when new data arrives.
class DeviceDataProvider : public std::enable_shared_from_this<DeviceDataProvider> {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The new data is read through the provider.
        virtual void deviceDataChanged(const std::shared_ptr<DeviceDataProvider>& provider) = 0;
    };

    virtual ~DeviceDataProvider() = default;

    // Empty until the first data arrives.
    std::shared_ptr<const DeviceData> deviceData() const;
    void addListener(const std::shared_ptr<Listener>& listener);
    void removeListener(const std::shared_ptr<Listener>& listener);

protected:
    DeviceDataProvider() = default;

    mutable std::recursive_mutex mutex_;
    std::shared_ptr<const DeviceData> deviceData_;
    std::set<std::shared_ptr<Listener>> listeners_;
};

}  // namespace Music
