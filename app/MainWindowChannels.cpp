/*
 * Owns the two pipe connections to the service and hides their absence from callers. Both are
 * opened on the same pipe name from the settings but report to the window with different message
 * codes. The service channel goes through its lock in each method that touches it, while the
 * status channel is used without that lock. Opening, closing and replacing happen when the owner
 * asks for them.
 */
#include "app/MainWindowChannels.h"

#include "messages/ClientMessage.pb.h"
#include "servicelink/PipeServiceMessageHandler.h"
#include "servicelink/ServiceStatusListener.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"

// The window is kept as a plain pointer and handed to each new channel; this class does not delete
// it.
MainWindowChannels::MainWindowChannels(platform::ui::Window* window) : window_(window) {}

MainWindowChannels::~MainWindowChannels() {
    statusChannel_.reset();
    destroyServiceChannel();
}

bool MainWindowChannels::recreateMessenger() {
    std::lock_guard<std::recursive_mutex> guard(serviceChannelLock_);
    // The old connection ends before the new one is opened, so the two do not exist side by side.
    serviceChannel_.reset();
    serviceChannel_ = std::make_unique<PipeServiceMessageHandler>(ServiceReadyMessage, ServiceLostMessage, window_);
    // After a failed open the new channel object stays in place, so hasServiceChannel still
    // returns true.
    if (!serviceChannel_->openPipe(Settings::instance().getPipeName())) {
        logErrorFormat("%s: Failed to open client side of the pipe", "CEFWebViewDialog::recreateMessenger");
        return false;
    }
    return true;
}

void MainWindowChannels::destroyServiceChannel() {
    // Declared outside the locked block, so the channel is destroyed after the lock has been
    // released; other callers already find no channel by then.
    std::unique_ptr<PipeServiceMessageHandler> old;
    {
        std::lock_guard<std::recursive_mutex> guard(serviceChannelLock_);
        old = std::move(serviceChannel_);
    }
}

void MainWindowChannels::closeServiceChannel() {
    std::lock_guard<std::recursive_mutex> guard(serviceChannelLock_);
    if (serviceChannel_)
        serviceChannel_->closePipe();
}

void MainWindowChannels::sendRequest(const std::string& request) {
    TavrinoMessages::ClientMessage message;
    message.set_type(TavrinoMessages::JSAPIRequest);
    message.mutable_jsapirequest()->set_json(request);
    std::lock_guard<std::recursive_mutex> guard(serviceChannelLock_);
    // The check and the send share one hold of the lock, so the channel cannot be replaced between
    // them. A request dropped here is neither queued nor logged.
    if (serviceChannel_ && serviceChannel_->isConnected())
        serviceChannel_->sendMessage(message);
}

bool MainWindowChannels::isServiceChannelConnected() {
    std::lock_guard<std::recursive_mutex> guard(serviceChannelLock_);
    return serviceChannel_ && serviceChannel_->isConnected();
}

bool MainWindowChannels::hasServiceChannel() {
    std::lock_guard<std::recursive_mutex> guard(serviceChannelLock_);
    return serviceChannel_ != nullptr;
}

std::optional<TavrinoMessages::ServiceMessage> MainWindowChannels::popServiceMessage() {
    std::lock_guard<std::recursive_mutex> guard(serviceChannelLock_);
    // No channel gives the same empty result type that callers already handle from the channel
    // itself.
    if (!serviceChannel_)
        return std::nullopt;
    return serviceChannel_->popServiceMessage();
}

void MainWindowChannels::createStatusListener() {
    statusChannel_.reset();
    // The channel stays local until it is open and the greeting has been handed to it.
    // hasStatusChannel is therefore false after a failed open, as the previous channel was dropped
    // first.
    auto channel = std::make_unique<ServiceStatusListener>(StatusReadyMessage, StatusLostMessage, window_);
    if (!channel->openPipe(Settings::instance().getPipeName()))
        return;
    TavrinoMessages::ClientMessage message;
    message.set_type(TavrinoMessages::StatusListener);
    channel->sendMessage(message);
    statusChannel_ = std::move(channel);
}

void MainWindowChannels::destroyStatusChannel() {
    statusChannel_.reset();
}

bool MainWindowChannels::takeProxyAuthorizationRequest() {
    // Without a status channel the answer is false.
    return statusChannel_ && statusChannel_->takeProxyAuthorizationRequest();
}
