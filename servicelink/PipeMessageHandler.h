#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

namespace platform {
namespace ui {
class Window;
}
}  // namespace platform

namespace MovaroWinToolkit {
class PipeMessenger;
}

// One client connection to the sync service's pipe, serving one role. It owns
// the connection's messenger, keeps what arrives in a queue and posts the
// ready id to its owner window after each message and the lost id when the
// service ends the connection. It never reconnects by itself.
//
// handleMessage runs on the connection's reader thread, so a subclass must
// call closePipe() in its own destructor: the reader then has ended before
// the subclass part is gone.
class PipeMessageHandler {
public:
    PipeMessageHandler(unsigned readyMessageId, unsigned lostMessageId, platform::ui::Window* ownerWindow);
    PipeMessageHandler(const PipeMessageHandler&) = delete;
    PipeMessageHandler& operator=(const PipeMessageHandler&) = delete;
    virtual ~PipeMessageHandler();

    // Connects to the service's pipe; true at once when already connected.
    // The caller then sends the role's first message.
    bool openPipe(const std::string& pipeName);
    // Hands one serialised message to the messenger. After a lost connection
    // the stopped messenger swallows it and this still answers true: test
    // isConnected() or reopen before relying on it.
    bool sendData(const std::string& bytes);
    bool sendMessage(const google::protobuf::MessageLite& message);
    // Waits, at most the time-out, until what was sent has gone to the pipe;
    // true when nothing is left (also without a connection).
    bool waitUntilSent(std::chrono::milliseconds timeout);
    // The oldest received message, if any.
    std::optional<std::string> popMessage();
    // Ends the connection without notifying the owner.
    void closePipe();
    bool isConnected() const { return connected_; }

protected:
    virtual void handleMessage(const std::string& message) = 0;
    void postWindowMessage(unsigned messageId);
    // Serialises opening, sending, closing and the handling of a loss.
    std::recursive_mutex& connectionLock() { return connectionLock_; }

private:
    void onMessageReceived(const std::string& message);
    void onPipeError(MovaroWinToolkit::PipeMessenger& source);

    std::unique_ptr<MovaroWinToolkit::PipeMessenger> messenger_;
    platform::ui::Window* ownerWindow_;
    unsigned readyMessageId_;
    unsigned lostMessageId_;
    std::deque<std::string> received_;
    std::mutex receivedLock_;
    std::atomic<bool> connected_{false};
    std::recursive_mutex connectionLock_;
};
