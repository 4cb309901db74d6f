#pragma once

#include "music/sync/engine/ServiceParams.h"
#include "toolkit/CancellationResult.h"

#include <functional>
#include <memory>
#include <optional>

namespace WebDav {
class Connection;
}

namespace Music {

class Tracker;

// The answer of the connect step. Without an error either pointer may still
// be empty: no watch is known, or no connection can be made to it.
struct ConnectionResult {
    // The error as a run reports it: a cancelled request (6) ends the run
    // cancelled (8), any other failure leaves the watch unreachable (3).
    std::optional<int> syncError() const;

    std::optional<int> error;
    std::shared_ptr<Tracker> tracker;
    std::shared_ptr<WebDav::Connection> connection;
};

// The first step of every refresh and sync run: the watch and the connection
// to it. The web API is asked for the watch when the run's library cache is
// not loaded yet or no watch is known; only a cancelled request (6) is an
// error, any other failure of it reads as no watch found.
ConnectionResult connectDevice(const ServiceParams& params, const std::function<MV::CancellationResult()>& check);

}  // namespace Music
