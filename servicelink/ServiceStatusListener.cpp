/*
 * Keeps the latest status the service reported. The reader thread parses each message and folds it
 * into the fields under statusLock_, while the getters copy them out under the same lock from
 * other threads. Two getters called in turn may therefore see different messages.
 */
#include "servicelink/ServiceStatusListener.h"

#include "messages/ServiceStatusMessage.pb.h"
#include "servicelink/PipeClientLogger.h"

ServiceStatusListener::ServiceStatusListener(unsigned readyMessageId, unsigned lostMessageId,
                                             platform::ui::Window* ownerWindow)
    : PipeMessageHandler(readyMessageId, lostMessageId, ownerWindow) {}

ServiceStatusListener::~ServiceStatusListener() {
    closePipe();
}

bool ServiceStatusListener::hasDongles() const {
    std::lock_guard<std::mutex> lock(statusLock_);
    return hasDongles_;
}

std::vector<ServiceStatusListener::Dongle> ServiceStatusListener::getDongles() const {
    std::lock_guard<std::mutex> lock(statusLock_);
    return dongles_;
}

bool ServiceStatusListener::isSyncing() const {
    std::lock_guard<std::mutex> lock(statusLock_);
    return syncing_;
}

int ServiceStatusListener::getSyncState() const {
    std::lock_guard<std::mutex> lock(statusLock_);
    return syncKind_;
}

// Reading and clearing under one lock hands each request to a single caller.
bool ServiceStatusListener::takeProxyAuthorizationRequest() {
    std::lock_guard<std::mutex> lock(statusLock_);
    bool requested = proxyAuthorizationRequested_;
    proxyAuthorizationRequested_ = false;
    return requested;
}

void ServiceStatusListener::handleMessage(const std::string&) {
    std::optional<std::string> bytes = popMessage();
    if (!bytes)
        return;
    TavrinoMessages::ServiceStatusMessage status;
    if (!status.ParseFromString(*bytes)) {
        logWarningFormat("[%s] Dropped a message that does not parse (%zu bytes)", "ServiceStatusListener",
                         bytes->size());
        return;
    }

    // Taken only after parsing, and held to the end so that no getter sees a half-applied message.
    std::lock_guard<std::mutex> lock(statusLock_);
    // The dongle list is replaced whole, while the fields below keep their values when absent: a
    // message with neither dongles nor sync status empties the list but leaves syncing_ as it was.
    dongles_.clear();
    for (const TavrinoMessages::ServiceStatusMessage_Dongle& dongle : status.dongles())
        dongles_.push_back(Dongle{dongle.kind(), dongle.firmware_major(), dongle.firmware_minor()});
    hasDongles_ = !dongles_.empty();
    if (status.has_sync_status()) {
        const TavrinoMessages::ServiceStatusMessage_SyncStatus& sync = status.sync_status();
        syncing_ = sync.syncing();
        syncKind_ = sync.has_kind() ? sync.kind() : 0;
    }
    // An explicit false withdraws a request that nobody has taken yet.
    if (status.has_proxy_authorization_requested())
        proxyAuthorizationRequested_ = status.proxy_authorization_requested();
}
