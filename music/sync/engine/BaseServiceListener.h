#pragma once

#include "music/sync/engine/Service.h"

#include <memory>

namespace Music {

// Hears every change of a service's state, in order and without the
// service's mutex held, on the thread that made it or on one telling the
// service's earlier changes: it may call the service again.
class BaseServiceListener {
public:
    virtual ~BaseServiceListener() = default;

    virtual void stateChanged(const std::shared_ptr<Service>& service, Service::State oldState,
                              Service::State newState) = 0;
};

}  // namespace Music
