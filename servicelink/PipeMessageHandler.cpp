#include "servicelink/PipeMessageHandler.h"

#include "platform/ErrorText.h"
#include "platform/PipeHandle.h"
#include "platform/WindowMessage.h"
#include "servicelink/PipeMessenger.h"

#include <google/protobuf/message_lite.h>

#include <cstdio>

PipeMessageHandler::PipeMessageHandler(unsigned readyMessageId, unsigned lostMessageId,
                                       platform::ui::Window* ownerWindow)
    : ownerWindow_(ownerWindow), readyMessageId_(readyMessageId), lostMessageId_(lostMessageId) {}

PipeMessageHandler::~PipeMessageHandler() {
    closePipe();
}

bool PipeMessageHandler::openPipe(const std::string& pipeName) {
    // Declared before the lock, so that a previous messenger is destroyed
    // after the lock is released: its reader may still want the lock.
    std::unique_ptr<MovaroWinToolkit::PipeMessenger> previous;
    std::lock_guard<std::recursive_mutex> lock(connectionLock_);
    if (connected_)
        return true;

    int error = 0;
    std::unique_ptr<platform::PipeHandle> pipe = platform::PipeHandle::connect(pipeName, error);
    if (!pipe) {
        uint32_t code = platform::errorFromErrno(error);
        std::fprintf(stderr, "%s: CreateFile() returned error %d: %s\n", "PipeMessageHandler::openPipe",
                     static_cast<int>(code), platform::errorText(code).c_str());
        return false;
    }

    previous = std::move(messenger_);
    messenger_ = std::make_unique<MovaroWinToolkit::PipeMessenger>(std::move(pipe));
    messenger_->SetMessageCallback(
        [this](MovaroWinToolkit::PipeMessenger&, const std::string& message) { onMessageReceived(message); });
    messenger_->SetErrorCallback([this](MovaroWinToolkit::PipeMessenger& source) { onPipeError(source); });
    messenger_->Start();
    connected_ = true;
    return true;
}

bool PipeMessageHandler::sendData(const std::string& bytes) {
    std::lock_guard<std::recursive_mutex> lock(connectionLock_);
    if (!messenger_ || bytes.empty())
        return false;
    messenger_->Send(bytes);
    return true;
}

bool PipeMessageHandler::sendMessage(const google::protobuf::MessageLite& message) {
    std::string bytes;
    if (!message.SerializeToString(&bytes) || bytes.empty())
        return false;
    return sendData(bytes);
}

bool PipeMessageHandler::waitUntilSent(std::chrono::milliseconds timeout) {
    // The messenger's writer takes none of the connection's locks.
    std::lock_guard<std::recursive_mutex> lock(connectionLock_);
    return !messenger_ || messenger_->WaitUntilWritten(timeout);
}

std::optional<std::string> PipeMessageHandler::popMessage() {
    std::lock_guard<std::mutex> lock(receivedLock_);
    if (received_.empty())
        return std::nullopt;
    std::string message = std::move(received_.front());
    received_.pop_front();
    return message;
}

void PipeMessageHandler::closePipe() {
    std::unique_ptr<MovaroWinToolkit::PipeMessenger> messenger;
    {
        std::lock_guard<std::recursive_mutex> lock(connectionLock_);
        messenger = std::move(messenger_);
        connected_ = false;
    }
    // Destroyed outside the lock: the reader may be waiting for it in
    // onPipeError while the destruction waits for the reader.
    messenger.reset();
}

void PipeMessageHandler::postWindowMessage(unsigned messageId) {
    if (!platform::ui::postMessage(ownerWindow_, messageId, 0, 0)) {
        uint32_t code = platform::lastError();
        std::fprintf(stderr, "%s: PostMessage() returned error %d: %s\n", "PipeMessageHandler::postWindowMessage",
                     static_cast<int>(code), platform::errorText(code).c_str());
    }
}

void PipeMessageHandler::onMessageReceived(const std::string& message) {
    if (message.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(receivedLock_);
        received_.push_back(message);
    }
    handleMessage(message);
    // After handleMessage, so that an owner acting on the notice finds the
    // parsed state of this message.
    postWindowMessage(readyMessageId_);
}

void PipeMessageHandler::onPipeError(MovaroWinToolkit::PipeMessenger& source) {
    std::lock_guard<std::recursive_mutex> lock(connectionLock_);
    // A messenger that closePipe or a reopening has already taken out is
    // being stopped by its destroyer; its loss is no news to the owner.
    if (messenger_.get() != &source)
        return;
    messenger_->Stop();
    connected_ = false;
    postWindowMessage(lostMessageId_);
}
