#pragma once

#include "site/API.h"

#include <memory>

namespace Site {

// One service that stores data on a watch, as the storage bar shows it. Never
// changed after creation: a change makes a new object.
class OxelService : public std::enable_shared_from_this<OxelService> {
public:
    // Empty when the info has no serviceId.
    static std::shared_ptr<const OxelService> create(const ServiceInfo& info);

    explicit OxelService(const ServiceInfo& info) : info(info) {}

    // This same object when the entry is another service's or carries this
    // service's figures already; otherwise a new object with the entry's.
    std::shared_ptr<const OxelService> withStorage(const ServiceStorage& entry) const;

    const ServiceInfo info;
};

// Byte-wise equality of the four storage fields.
bool sameStorage(const ServiceStorage& a, const ServiceStorage& b);

}  // namespace Site
