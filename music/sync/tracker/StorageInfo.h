#pragma once

#include "music/sync/tracker/OxelService.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Music {

// The storage figures of a watch; never changed after creation.
class StorageInfo {
public:
    using Services = std::vector<std::shared_ptr<const Site::OxelService>>;

    static std::shared_ptr<const StorageInfo> create(uint64_t totalBytes, Services services);

    StorageInfo(uint64_t totalBytes, Services services) : totalBytes(totalBytes), services(std::move(services)) {}

    const uint64_t totalBytes;
    // In the order the web API listed them.
    const Services services;
};

// The music feature's own service among the listed ones, or empty.
std::shared_ptr<const Site::OxelService> findReservedItem(const std::shared_ptr<const StorageInfo>& info);

// The serviceId of the music feature's own entry.
extern const char* const ReservedServiceId;

}  // namespace Music
