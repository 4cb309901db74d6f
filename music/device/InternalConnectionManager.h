#pragma once

#include "music/sync/devicedata/ConnectionManager.h"
#include "music/device/DeviceParams.h"
#include "webdav/ConnectionConfig.h"

#include <memory>
#include <mutex>

namespace Music {

// Keeps one connection to the watch and hands it out again while the address,
// key and TLS choice stay the same. A released connection is closed on a
// short thread of its own, so that no caller waits for the watch.
class InternalConnectionManager : public ConnectionManager {
public:
    static std::shared_ptr<InternalConnectionManager> create(const DeviceParams& params);

    explicit InternalConnectionManager(const DeviceParams& params);

    std::shared_ptr<WebDav::Connection> connection(const std::shared_ptr<Tracker>& tracker) override;
    void releaseConnection() override;
    // For good: no connection is handed out afterwards.
    void releaseConnection(bool forGood);

    // What a connection for the tracker would use.
    WebDav::ConnectionConfig connectionConfig(const std::shared_ptr<Tracker>& tracker) const;
    // The held connection's, else the current tracker's unless closed, else empty.
    WebDav::ConnectionConfig currentConnectionConfig();

private:
    const DeviceParams params_;
    std::recursive_mutex mutex_;
    std::shared_ptr<WebDav::Connection> connection_;
    bool closed_ = false;
};

}  // namespace Music
