/*
 * Builds the storage snapshot and finds the music feature's entry in it by serviceId.
 */
#include "music/sync/tracker/StorageInfo.h"

#include <utility>

namespace Music {

const char* const ReservedServiceId = "a197e51a-c5dc-42dc-a48b-d7cae22d0ddd";

std::shared_ptr<const StorageInfo> StorageInfo::create(uint64_t totalBytes, Services services) {
    return std::make_shared<const StorageInfo>(totalBytes, std::move(services));
}

std::shared_ptr<const Site::OxelService> findReservedItem(const std::shared_ptr<const StorageInfo>& info) {
    if (!info)
        return nullptr;
    // The comparison is exact, letter case included, and the first match wins. Entries must not be
    // null.
    for (const std::shared_ptr<const Site::OxelService>& service : info->services) {
        if (service->info.serviceId == ReservedServiceId)
            return service;
    }
    return nullptr;
}

}  // namespace Music
