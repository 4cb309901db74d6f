#pragma once

#include "servicelink/PipeMessageHandler.h"

#include <mutex>
#include <optional>

// A LogSettings channel: keeps the service's last answer on whether it keeps
// its sync logs.
class PipeLogSettingsMessageHandler : public PipeMessageHandler {
public:
    PipeLogSettingsMessageHandler(unsigned readyMessageId, unsigned lostMessageId, platform::ui::Window* ownerWindow);
    ~PipeLogSettingsMessageHandler() override;

    std::optional<bool> getKeepLogs() const;
    // Forgets the cached answer; done before each request, so that a value
    // present afterwards is the service's answer to it.
    void resetKeepLogs();

protected:
    void handleMessage(const std::string& message) override;

private:
    mutable std::mutex keepLogsLock_;
    std::optional<bool> keepLogs_;
};
