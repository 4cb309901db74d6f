#pragma once

#include "servicelink/PipeMessageHandler.h"

// A ProxySettings channel: carries ProxySettingsMessages to the service,
// which sends nothing back that the client reads.
class PipeProxySettingsMessageHandler : public PipeMessageHandler {
public:
    PipeProxySettingsMessageHandler(unsigned readyMessageId, unsigned lostMessageId,
                                    platform::ui::Window* ownerWindow);
    ~PipeProxySettingsMessageHandler() override;

protected:
    void handleMessage(const std::string& message) override;
};
