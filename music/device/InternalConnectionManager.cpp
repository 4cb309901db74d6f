/*
 * Decides which address, key and TLS choice lead to the watch, and keeps the one connection made
 * from them. A request for a tracker works out its settings, hands the held connection out again
 * when they match and otherwise replaces it. Releasing hands the connection to a background
 * thread, and a release for good also sets a flag that later requests check. One recursive mutex
 * guards both the held connection and that flag.
 */
#include "music/device/InternalConnectionManager.h"

#include "music/device/BackgroundThreads.h"
#include "music/device/DeviceUrl.h"
#include "music/sync/tracker/Tracker.h"
#include "music/sync/tracker/TrackerManager.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "webdav/Connection.h"

#include <utility>

namespace Music {

std::shared_ptr<InternalConnectionManager> InternalConnectionManager::create(const DeviceParams& params) {
    return std::make_shared<InternalConnectionManager>(params);
}

InternalConnectionManager::InternalConnectionManager(const DeviceParams& params) : params_(params) {}

// The fixed parameters win field by field: with a fixed address but no fixed key, the address
// stays and only the key comes from the record.
WebDav::ConnectionConfig InternalConnectionManager::connectionConfig(const std::shared_ptr<Tracker>& tracker) const {
    WebDav::ConnectionConfig config;
    config.url = params_.url;
    config.psk = params_.psk;
    config.useTls = params_.useTls;
    if (!tracker)
        return config;
    const Site::TrackerInfo record = tracker->trackerInfo();
    if (config.psk.empty())
        config.psk = record.data.psk;
    if (config.url.empty())
        config.url = deviceUrlForTracker(record, config.useTls);
    return config;
}

WebDav::ConnectionConfig InternalConnectionManager::currentConnectionConfig() {
    MVScopedRecursiveLock lock(mutex_);
    if (connection_) {
        const WebDav::Connection::SharedData& held = connection_->sharedData();
        return WebDav::ConnectionConfig{held.url, held.psk, held.useTls};
    }
    if (!closed_ && params_.trackerManager) {
        if (std::shared_ptr<Tracker> tracker = params_.trackerManager->currentTracker())
            return connectionConfig(tracker);
    }
    return WebDav::ConnectionConfig{};
}

std::shared_ptr<WebDav::Connection> InternalConnectionManager::connection(const std::shared_ptr<Tracker>& tracker) {
    if (!tracker)
        return nullptr;
    MVScopedRecursiveLock lock(mutex_);
    if (closed_)
        return nullptr;
    const WebDav::ConnectionConfig config = connectionConfig(tracker);
    if (config.url.empty()) {
        // Without an address the held connection is of no use, so it goes and the now empty
        // pointer is returned. The mutex is already held here and is taken again inside, so it has
        // to be recursive.
        releaseConnection(false);
        return connection_;
    }
    if (connection_) {
        const WebDav::Connection::SharedData& held = connection_->sharedData();
        // All three must match: the same address with a new key still leads to a new connection.
        if (held.url == config.url && held.psk == config.psk && held.useTls == config.useTls)
            return connection_;
    }
    connection_ = WebDav::Connection::create(config, params_.nativeAPI);
    return connection_;
}

void InternalConnectionManager::releaseConnection() {
    releaseConnection(false);
}

void InternalConnectionManager::releaseConnection(bool forGood) {
    MVScopedRecursiveLock lock(mutex_);
    if (connection_) {
        std::shared_ptr<WebDav::Connection> released = std::move(connection_);
        connection_.reset();
        // Without a thread the connection closes itself when its last
        // holder lets it go.
        BackgroundThreads::instance().run([released]() mutable {
            released->close();
            released.reset();
        });
    }
    if (forGood)
        closed_ = true;
}

}  // namespace Music
