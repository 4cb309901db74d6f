/*
 * Parses each settings message on the connection's reader thread and caches its answer under a
 * separate lock, so reading it never waits for the connection.
 */
#include "servicelink/PipeLogSettingsMessageHandler.h"

#include "messages/LogSettingsMessage.pb.h"
#include "servicelink/PipeClientLogger.h"

PipeLogSettingsMessageHandler::PipeLogSettingsMessageHandler(unsigned readyMessageId, unsigned lostMessageId,
                                                             platform::ui::Window* ownerWindow)
    : PipeMessageHandler(readyMessageId, lostMessageId, ownerWindow) {}

PipeLogSettingsMessageHandler::~PipeLogSettingsMessageHandler() {
    // Left to the base destructor, this would come after keepLogs_ and its lock are gone, while
    // the reader might still use them.
    closePipe();
}

std::optional<bool> PipeLogSettingsMessageHandler::getKeepLogs() const {
    std::lock_guard<std::mutex> lock(keepLogsLock_);
    return keepLogs_;
}

void PipeLogSettingsMessageHandler::resetKeepLogs() {
    std::lock_guard<std::mutex> lock(keepLogsLock_);
    keepLogs_.reset();
}

void PipeLogSettingsMessageHandler::handleMessage(const std::string&) {
    // The base queues the message before this call; popping it keeps the queue from growing.
    std::optional<std::string> bytes = popMessage();
    if (!bytes)
        return;
    TavrinoMessages::LogSettingsMessage settings;
    if (!settings.ParseFromString(*bytes)) {
        logWarningFormat("[%s] Dropped a message that does not parse (%zu bytes)", "PipeLogSettingsMessageHandler",
                         bytes->size());
        return;
    }
    std::lock_guard<std::mutex> lock(keepLogsLock_);
    // Without the field an earlier answer is forgotten, so empty means unknown, not false.
    if (settings.has_keep_logs())
        keepLogs_ = settings.keep_logs();
    else
        keepLogs_.reset();
}
