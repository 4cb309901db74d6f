/*
 * Keeps at most one open pipe for asking about and changing the keep-logs setting. The handler and
 * the window it posts to form a pair, replaced and read under mutex_. A request or a change
 * without an open channel does nothing, so connecting comes first; the answer arrives later and is
 * picked up with getKeepLogs.
 */
#include "settings/Settings.h"

#include "messages/ClientMessageRoles.h"
#include "messages/LogSettingsMessage.pb.h"
#include "servicelink/PipeLogSettingsMessageHandler.h"

// The log-settings channel of the store, apart from the rest of it: only a
// program that opens the channel links the pipe messenger.

bool Settings::connectLogSettingsChannel(platform::ui::Window* window) {
    auto channel =
        std::make_shared<PipeLogSettingsMessageHandler>(LogSettingsReadyMessage, LogSettingsLostMessage, window);
    // Declared before the lock so that it is destroyed after the lock is released: the handler's
    // destructor waits for its reader thread, which must not happen with mutex_ held.
    std::shared_ptr<PipeLogSettingsMessageHandler> previous;
    bool sent = false;
    if (channel->openPipe(getPipeName())) {
        TavrinoMessages::ClientMessage message;
        TavrinoMessages::setClientTypeLogSettings(message);
        sent = channel->sendMessage(message);
        std::lock_guard<std::mutex> lock(mutex_);
        previous = std::move(logSettingsChannel_);
        logSettingsChannel_ = std::move(channel);
        logSettingsWindow_ = window;
        return sent;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::move(logSettingsChannel_);
    logSettingsWindow_ = nullptr;
    return false;
}

void Settings::requestLogSettings() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!logSettingsChannel_)
        return;
    // The reset precedes the send; done afterwards, it could wipe an answer that had already come
    // in.
    logSettingsChannel_->resetKeepLogs();
    TavrinoMessages::LogSettingsMessage message;
    message.set_command(TavrinoMessages::LogSettingsMessage::Query);
    logSettingsChannel_->sendMessage(message);
}

void Settings::setKeepLogs(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!logSettingsChannel_)
        return;
    logSettingsChannel_->resetKeepLogs();
    TavrinoMessages::LogSettingsMessage message;
    message.set_command(TavrinoMessages::LogSettingsMessage::SetKeepLogs);
    message.set_keep_logs(keep);
    logSettingsChannel_->sendMessage(message);
}

void Settings::closeLogSettingsChannel(const platform::ui::Window* window) {
    std::shared_ptr<PipeLogSettingsMessageHandler> channel;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A window that closes after another has connected finds a different owner here and leaves
        // the newer channel alone; a second close by the same window finds no channel.
        if (!logSettingsChannel_ || logSettingsWindow_ != window)
            return;
        channel = std::move(logSettingsChannel_);
        logSettingsWindow_ = nullptr;
    }
    // Destroyed outside the lock: its destructor waits for the reader thread.
}

std::optional<bool> Settings::getKeepLogs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logSettingsChannel_ ? logSettingsChannel_->getKeepLogs() : std::nullopt;
}
