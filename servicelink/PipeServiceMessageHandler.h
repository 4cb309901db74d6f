#pragma once

#include "servicelink/PipeMessageHandler.h"

#include "messages/ServiceMessage.pb.h"

#include <optional>

// A JSAPIRequest channel: its owner pops the service's answers and events.
class PipeServiceMessageHandler : public PipeMessageHandler {
public:
    PipeServiceMessageHandler(unsigned readyMessageId, unsigned lostMessageId, platform::ui::Window* ownerWindow);
    ~PipeServiceMessageHandler() override;

    // The oldest queued message, parsed. A message that does not parse is
    // consumed all the same and nothing is returned.
    std::optional<TavrinoMessages::ServiceMessage> popServiceMessage();

protected:
    void handleMessage(const std::string& message) override;
};
