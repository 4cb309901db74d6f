#pragma once

#include "music/sync/devicedata/DeviceDataProvider.h"

#include <memory>

namespace Music {

// The provider as the music services see it: they publish what they read.
class MutableDeviceDataProvider : public DeviceDataProvider {
public:
    static std::shared_ptr<MutableDeviceDataProvider> create();

    // Stores new data and tells every listener; the same object again tells
    // nobody. Listeners hear it after the provider's lock is released, so one
    // may take its own lock and read the provider from another thread.
    void setDeviceData(const std::shared_ptr<const DeviceData>& data);

private:
    MutableDeviceDataProvider() = default;
};

}  // namespace Music
