#pragma once

#include "music/sync/engine/ServiceParams.h"

#include <functional>

namespace Music {

// One job of a music service, run on the device's service run-loop thread.
using ServiceJob = std::function<void(const ServiceParams&)>;

// The run loop as the services see it: the device's loop over service jobs,
// or a loop that a test drains by hand.
class ServiceRunLoop {
public:
    virtual ~ServiceRunLoop() = default;

    // Queues the job; false, with the job dropped, once the loop is stopped.
    virtual bool post(const ServiceJob& job) = 0;
};

}  // namespace Music
