#pragma once

#include "messages/ServiceMessage.pb.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class PipeServiceMessageHandler;
class ServiceStatusListener;

namespace platform {
namespace ui {
class Window;
}
}  // namespace platform

// The main window's two channels to the sync service: the service channel
// that carries the page's requests and the service's answers, and the status
// channel whose presence tells that the service is reachable. Neither
// reconnects by itself; both post their notices to the window. The service
// channel is replaced, closed and written under one lock. UI thread only.
class MainWindowChannels {
public:
    static constexpr unsigned ServiceReadyMessage = 0x800C;
    static constexpr unsigned ServiceLostMessage = 0x800D;
    static constexpr unsigned StatusReadyMessage = 0x800E;
    static constexpr unsigned StatusLostMessage = 0x800F;

    explicit MainWindowChannels(platform::ui::Window* window);
    ~MainWindowChannels();
    MainWindowChannels(const MainWindowChannels&) = delete;
    MainWindowChannels& operator=(const MainWindowChannels&) = delete;

    // A new service channel replaces the old one (the service sees that
    // connection end); false, logged, when it cannot open.
    bool recreateMessenger();
    void destroyServiceChannel();
    // Ends the service channel's connection and keeps the channel.
    void closeServiceChannel();
    // Writes the page's request; dropped when no channel is connected.
    void sendRequest(const std::string& request);
    bool isServiceChannelConnected();
    // None once the window has taken in the channel's loss.
    bool hasServiceChannel();
    std::optional<TavrinoMessages::ServiceMessage> popServiceMessage();

    // A new status channel greets the service as a status listener; it is
    // dropped when it cannot open.
    void createStatusListener();
    void destroyStatusChannel();
    bool hasStatusChannel() const { return statusChannel_ != nullptr; }
    // The service's request for proxy credentials, cleared as it is read.
    bool takeProxyAuthorizationRequest();

private:
    platform::ui::Window* window_;
    std::recursive_mutex serviceChannelLock_;
    std::unique_ptr<PipeServiceMessageHandler> serviceChannel_;
    std::unique_ptr<ServiceStatusListener> statusChannel_;
};
