#pragma once

#include "servicelink/PipeMessageHandler.h"

#include <cstdint>
#include <mutex>
#include <vector>

// A StatusListener channel: keeps the last valid status the service sent.
class ServiceStatusListener : public PipeMessageHandler {
public:
    struct Dongle {
        int32_t kind = 0;  // a TavrinoMessages::LinkKind
        int32_t firmwareMajor = 0;
        int32_t firmwareMinor = 0;
    };

    ServiceStatusListener(unsigned readyMessageId, unsigned lostMessageId, platform::ui::Window* ownerWindow);
    ~ServiceStatusListener() override;

    // True until a status says otherwise, so that nobody is told to plug in a
    // dongle before the service has spoken.
    bool hasDongles() const;
    std::vector<Dongle> getDongles() const;
    bool isSyncing() const;
    // The LinkKind being synced; 0 when none.
    int getSyncState() const;
    // The service's request for proxy credentials; reading it clears it.
    bool takeProxyAuthorizationRequest();

protected:
    void handleMessage(const std::string& message) override;

private:
    mutable std::mutex statusLock_;
    bool hasDongles_ = true;
    bool syncing_ = false;
    bool proxyAuthorizationRequested_ = false;
    std::vector<Dongle> dongles_;
    int syncKind_ = 0;
};
