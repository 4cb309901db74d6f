#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class PipeHandle;
}

namespace MovaroWinToolkit {

// Carries whole messages over one open pipe connection. A reader thread hands
// every received message to the message callback; a writer thread, started by
// the first Send, writes queued messages in order; the error callback reports
// the end of the connection once, unless the messenger is being stopped.
// A message is an opaque byte string; one byte string is one pipe message.
class PipeMessenger {
public:
    using ErrorCallback = std::function<void(PipeMessenger&)>;
    using MessageCallback = std::function<void(PipeMessenger&, const std::string&)>;
    using WriteCallback = std::function<void(PipeMessenger&, bool)>;

    explicit PipeMessenger(std::unique_ptr<platform::PipeHandle> pipe);
    PipeMessenger(const PipeMessenger&) = delete;
    PipeMessenger& operator=(const PipeMessenger&) = delete;
    ~PipeMessenger();

    void SetMessageCallback(MessageCallback callback);
    void SetWriteCallback(WriteCallback callback);
    void SetErrorCallback(ErrorCallback callback);

    void Start();
    // Queues the message; never waits for the pipe. Dropped once stopping.
    void Send(const std::string& message);
    // Waits until every message queued so far has gone to the pipe or
    // failed to, at most the time-out; true when none is left. A stopping
    // messenger writes nothing more: false at once.
    bool WaitUntilWritten(std::chrono::milliseconds timeout);
    // Ends the messenger from any thread, a callback on the reader thread
    // included; the thread it runs on is not waited for.
    void Stop();
    void ClosePipe();

private:
    bool ReadMessage(std::string& message);
    void ReadLoop();
    bool WriteMessage(const std::string& message);
    void WriteLoop();

    void InvokeMessageCallback(const std::string& message);
    void InvokeWriteCallback(bool success);
    void InvokeErrorCallback();

    std::unique_ptr<platform::PipeHandle> pipe_;

    ErrorCallback errorCallback_;
    std::mutex errorCallbackLock_;
    MessageCallback messageCallback_;
    std::recursive_mutex messageCallbackLock_;
    WriteCallback writeCallback_;
    std::mutex writeCallbackLock_;

    // The thread objects; guarded by threadsLock_ so that Send, Stop and the
    // destructor never race on them.
    boost::thread reader_;
    boost::thread writer_;
    std::mutex threadsLock_;

    // Set under the state lock; read without it where a wait for the lock
    // could close a cycle with the owner's locks.
    std::atomic<bool> stopping_{false};
    std::recursive_mutex stateLock_;

    std::deque<std::string> queue_;
    boost::mutex queueLock_;
    boost::condition_variable queueCondition_;

    // Messages sent and not yet written or failed.
    std::size_t unwritten_ = 0;
    std::mutex unwrittenLock_;
    std::condition_variable written_;
};

}  // namespace MovaroWinToolkit
