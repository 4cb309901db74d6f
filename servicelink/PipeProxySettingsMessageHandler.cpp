/*
 * A channel for sending: arriving messages get no handling here, though the base still queues each
 * non-empty one and posts the ready id.
 */
#include "servicelink/PipeProxySettingsMessageHandler.h"

PipeProxySettingsMessageHandler::PipeProxySettingsMessageHandler(unsigned readyMessageId, unsigned lostMessageId,
                                                                 platform::ui::Window* ownerWindow)
    : PipeMessageHandler(readyMessageId, lostMessageId, ownerWindow) {}

PipeProxySettingsMessageHandler::~PipeProxySettingsMessageHandler() {
    closePipe();
}

void PipeProxySettingsMessageHandler::handleMessage(const std::string&) {}
