/*
 * Makes immutable service objects, where a change of figures yields a new object.
 */
#include "music/sync/tracker/OxelService.h"

namespace Site {

std::shared_ptr<const OxelService> OxelService::create(const ServiceInfo& info) {
    if (info.serviceId.empty())
        return nullptr;
    return std::make_shared<const OxelService>(info);
}

std::shared_ptr<const OxelService> OxelService::withStorage(const ServiceStorage& entry) const {
    // shared_from_this needs an object already owned by a shared_ptr, as those from create are.
    if (entry.serviceId != info.serviceId || sameStorage(entry, info))
        return shared_from_this();
    ServiceInfo changed = info;
    // Assigning through the base reference replaces the ServiceStorage part alone; the rest of the
    // copied info stays.
    static_cast<ServiceStorage&>(changed) = entry;
    return create(changed);
}

bool sameStorage(const ServiceStorage& a, const ServiceStorage& b) {
    return a.serviceId == b.serviceId && a.serviceName == b.serviceName && a.allocatedBytes == b.allocatedBytes &&
           a.numEntities == b.numEntities;
}

}  // namespace Site
