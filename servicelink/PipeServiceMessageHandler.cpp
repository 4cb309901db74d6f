/*
 * Leaves parsing to the thread that pops, so the reader thread only queues messages and posts the
 * ready id.
 */
#include "servicelink/PipeServiceMessageHandler.h"

#include "servicelink/PipeClientLogger.h"

PipeServiceMessageHandler::PipeServiceMessageHandler(unsigned readyMessageId, unsigned lostMessageId,
                                                     platform::ui::Window* ownerWindow)
    : PipeMessageHandler(readyMessageId, lostMessageId, ownerWindow) {}

PipeServiceMessageHandler::~PipeServiceMessageHandler() {
    closePipe();
}

std::optional<TavrinoMessages::ServiceMessage> PipeServiceMessageHandler::popServiceMessage() {
    std::optional<std::string> bytes = popMessage();
    if (!bytes)
        return std::nullopt;
    TavrinoMessages::ServiceMessage message;
    // An empty result does not prove the queue is drained: with one unparsable message ahead of
    // two good ones, the first call returns nothing and the next two return the good ones.
    if (!message.ParseFromString(*bytes)) {
        logWarningFormat("[%s] Dropped a message that does not parse (%zu bytes)", "PipeServiceMessageHandler",
                         bytes->size());
        return std::nullopt;
    }
    return message;
}

// Messages stay queued for the owner, who pops them on its own thread.
void PipeServiceMessageHandler::handleMessage(const std::string&) {}
