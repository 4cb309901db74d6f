#pragma once

#include <memory>

namespace WebDav {
class Connection;
}

namespace Music {

class Tracker;

// Hands the music services the one connection to the watch.
class ConnectionManager {
public:
    virtual ~ConnectionManager() = default;

    // Empty when no connection can be had for the tracker.
    virtual std::shared_ptr<WebDav::Connection> connection(const std::shared_ptr<Tracker>& tracker) = 0;
    virtual void releaseConnection() = 0;
};

}  // namespace Music
