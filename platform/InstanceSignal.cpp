/*
 * Carries two numbers from one process to another as a single 16-byte pipe message. send()
 * connects, writes and drops the connection, while run() accepts connections one after another on
 * its own thread, reads each once and calls the handler there. The lock guards stopping_ and
 * current_, through which the destructor breaks off a pending read before it joins the thread.
 */
#include "platform/InstanceSignal.h"

#include <cstring>

namespace platform {

namespace {

// wParam and lParam, eight bytes each in the machine's order.
constexpr std::size_t NoticeSize = 16;

std::string encode(uintptr_t wParam, intptr_t lParam) {
    int64_t numbers[2] = {static_cast<int64_t>(wParam), static_cast<int64_t>(lParam)};
    return std::string(reinterpret_cast<const char*>(numbers), sizeof(numbers));
}

}  // namespace

InstanceSignal::InstanceSignal(const std::string& name, Handler handler) : handler_(std::move(handler)) {
    int error = 0;
    listener_ = PipeHandle::Listener::listen(name, error);
    if (!listener_)
        return;
    thread_ = std::thread([this] { run(); });
}

InstanceSignal::~InstanceSignal() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        if (current_)
            current_->cancelRead();
    }
    listener_->cancel();
    thread_.join();
}

void InstanceSignal::run() {
    for (;;) {
        std::unique_ptr<PipeHandle> connection = listener_->accept();
        if (!connection)
            return;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The destructor may have run its locked block before current_ was set and so
            // cancelled nothing; without this check the read below could block the join.
            if (stopping_)
                return;
            current_ = connection.get();
        }
        // The spare byte lets a 17-byte message show its wrong length; longer ones end in
        // MoreData.
        char buffer[NoticeSize + 1];
        std::size_t length = 0;
        PipeHandle::Result result = connection->read(buffer, sizeof(buffer), length);
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Cleared before the connection is destroyed, so the destructor never cancels a dead
            // one.
            current_ = nullptr;
        }
        // Anything but one whole notice of the right size is not ours.
        if (result != PipeHandle::Result::Complete || length != NoticeSize)
            continue;
        int64_t numbers[2];
        std::memcpy(numbers, buffer, NoticeSize);
        if (handler_)
            handler_(static_cast<uintptr_t>(numbers[0]), static_cast<intptr_t>(numbers[1]));
    }
}

bool InstanceSignal::send(const std::string& name, uintptr_t wParam, intptr_t lParam) {
    int error = 0;
    std::unique_ptr<PipeHandle> pipe = PipeHandle::connect(name, error);
    if (!pipe)
        return false;
    return pipe->write(encode(wParam, lParam)) == PipeHandle::Result::Complete;
}

}  // namespace platform
