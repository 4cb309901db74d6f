#pragma once

#include "music/sync/Service.h"

#include <memory>

namespace Music {

// Hears every change of a service's state, on the thread that made it and
// with the service's mutex held: it may call the service again.
class BaseServiceListener {
public:
    virtual ~BaseServiceListener() = default;

    virtual void stateChanged(const std::shared_ptr<Service>& service, Service::State oldState,
                              Service::State newState) = 0;
};

}  // namespace Music
