#include "servicelink/PipeMessenger.h"

#include "platform/PipeHandle.h"

#include <boost/thread/thread.hpp>

#include <vector>

namespace MovaroWinToolkit {
namespace {

constexpr std::size_t kChunkSize = 4096;

}  // namespace

PipeMessenger::PipeMessenger(std::unique_ptr<platform::PipeHandle> pipe) : pipe_(std::move(pipe)) {}

PipeMessenger::~PipeMessenger() {
    // Joins are interruption points; a destructor must not throw from them.
    boost::this_thread::disable_interruption noInterruption;
    Stop();
    // A thread that stopped the messenger itself was not waited for by Stop;
    // it must be gone before the members it uses are.
    boost::thread reader;
    boost::thread writer;
    {
        std::lock_guard<std::mutex> lock(threadsLock_);
        reader = std::move(reader_);
        writer = std::move(writer_);
    }
    if (reader.joinable())
        reader.join();
    if (writer.joinable())
        writer.join();
}

void PipeMessenger::SetMessageCallback(MessageCallback callback) {
    std::lock_guard<std::recursive_mutex> lock(messageCallbackLock_);
    messageCallback_ = std::move(callback);
}

void PipeMessenger::SetWriteCallback(WriteCallback callback) {
    std::lock_guard<std::mutex> lock(writeCallbackLock_);
    writeCallback_ = std::move(callback);
}

void PipeMessenger::SetErrorCallback(ErrorCallback callback) {
    std::lock_guard<std::mutex> lock(errorCallbackLock_);
    errorCallback_ = std::move(callback);
}

void PipeMessenger::Start() {
    // The threads lock is enough, as in Send: Stop sets stopping_ before it
    // takes the threads, so it either finds the reader or the reader is never
    // made.
    std::lock_guard<std::mutex> lock(threadsLock_);
    if (stopping_ || reader_.joinable())
        return;
    reader_ = boost::thread([this] { ReadLoop(); });
}

void PipeMessenger::Send(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(threadsLock_);
        if (stopping_)
            return;
        if (!writer_.joinable())
            writer_ = boost::thread([this] { WriteLoop(); });
    }
    {
        std::lock_guard<std::mutex> lock(unwrittenLock_);
        ++unwritten_;
    }
    {
        boost::lock_guard<boost::mutex> lock(queueLock_);
        queue_.push_back(message);
    }
    queueCondition_.notify_one();
}

bool PipeMessenger::WaitUntilWritten(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(unwrittenLock_);
    written_.wait_for(lock, timeout, [this] { return unwritten_ == 0 || stopping_; });
    return unwritten_ == 0;
}

void PipeMessenger::Stop() {
    boost::this_thread::disable_interruption noInterruption;
    {
        std::lock_guard<std::recursive_mutex> state(stateLock_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    {
        // A waiting writer of the last lines learns that nothing more goes.
        std::lock_guard<std::mutex> lock(unwrittenLock_);
    }
    written_.notify_all();

    boost::thread reader;
    boost::thread writer;
    const boost::thread::id self = boost::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(threadsLock_);
        if (reader_.joinable() && reader_.get_id() != self)
            reader = std::move(reader_);
        if (writer_.joinable() && writer_.get_id() != self)
            writer = std::move(writer_);
    }
    // A cancel stays in force, so one wakes a pending read or write for good.
    if (reader.joinable()) {
        pipe_->cancelRead();
        reader.join();
    }
    if (writer.joinable()) {
        writer.interrupt();
        pipe_->cancelWrite();
        writer.join();
    }
    ClosePipe();
}

void PipeMessenger::ClosePipe() {
    if (pipe_->isOpen())
        pipe_->close();
}

bool PipeMessenger::ReadMessage(std::string& message) {
    message.clear();
    std::vector<char> buffer(kChunkSize);
    for (;;) {
        std::size_t bytesRead = 0;
        switch (pipe_->read(buffer.data(), buffer.size(), bytesRead)) {
        case platform::PipeHandle::Result::Complete:
            message.append(buffer.data(), bytesRead);
            return !message.empty();
        case platform::PipeHandle::Result::MoreData:
            message.append(buffer.data(), bytesRead);
            break;
        case platform::PipeHandle::Result::Cancelled:
            message.clear();
            return false;
        case platform::PipeHandle::Result::Failed:
            message.clear();
            ClosePipe();
            return false;
        }
    }
}

void PipeMessenger::ReadLoop() {
    for (;;) {
        if (stopping_)
            return;
        std::string message;
        if (!ReadMessage(message) || stopping_)
            break;
        InvokeMessageCallback(message);
    }
    // Decided under the state lock, so that a Stop that came first is never
    // reported; called after releasing it, as the callback takes the owner's
    // locks, under which the owner stops and destroys its messengers.
    {
        std::lock_guard<std::recursive_mutex> state(stateLock_);
        if (stopping_)
            return;
    }
    InvokeErrorCallback();
}

bool PipeMessenger::WriteMessage(const std::string& message) {
    switch (pipe_->write(message)) {
    case platform::PipeHandle::Result::Complete:
        return true;
    case platform::PipeHandle::Result::Cancelled:
        return false;
    default:
        ClosePipe();
        return false;
    }
}

void PipeMessenger::WriteLoop() {
    try {
        while (!stopping_) {
            std::string message;
            {
                boost::unique_lock<boost::mutex> lock(queueLock_);
                while (queue_.empty())
                    queueCondition_.wait(lock);
                message = std::move(queue_.front());
                queue_.pop_front();
            }
            // A failed write has closed the pipe; the reader reports the loss.
            const bool wrote = WriteMessage(message);
            {
                std::lock_guard<std::mutex> lock(unwrittenLock_);
                --unwritten_;
            }
            written_.notify_all();
            if (!wrote)
                continue;

            boost::this_thread::interruption_point();
            std::lock_guard<std::recursive_mutex> state(stateLock_);
            if (!stopping_)
                InvokeWriteCallback(true);
        }
    } catch (const boost::thread_interrupted&) {
    }
}

void PipeMessenger::InvokeMessageCallback(const std::string& message) {
    std::lock_guard<std::recursive_mutex> lock(messageCallbackLock_);
    if (messageCallback_)
        messageCallback_(*this, message);
}

void PipeMessenger::InvokeWriteCallback(bool success) {
    std::lock_guard<std::mutex> lock(writeCallbackLock_);
    if (writeCallback_)
        writeCallback_(*this, success);
}

void PipeMessenger::InvokeErrorCallback() {
    // Called outside the callback's lock: the callback takes the owner's
    // locks, under which the owner sets the callback.
    ErrorCallback callback;
    {
        std::lock_guard<std::mutex> lock(errorCallbackLock_);
        callback = errorCallback_;
    }
    if (callback)
        callback(*this);
}

}  // namespace MovaroWinToolkit
