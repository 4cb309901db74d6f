#include "app/UiThreadCalls.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <vector>

struct UiThreadCalls::Call {
    explicit Call(const std::function<void()>& w) : work(w) {}

    const std::function<void()>& work;
    std::mutex mutex;
    std::condition_variable ended;
    bool begun = false;
    bool done = false;
    bool released = false;
};

bool UiThreadCalls::run(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    if (QThread::currentThread() == application->thread()) {
        work();
        return true;
    }
    auto call = std::make_shared<Call>(work);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (released_)
            return false;
        queued_.insert(call);
    }
    QMetaObject::invokeMethod(
        application,
        [call] {
            {
                std::lock_guard<std::mutex> lock(call->mutex);
                if (call->released)
                    return;
                call->begun = true;
            }
            call->work();
            {
                std::lock_guard<std::mutex> lock(call->mutex);
                call->done = true;
            }
            call->ended.notify_all();
        },
        Qt::QueuedConnection);
    bool done = false;
    {
        // The work refers to the caller's frame: the caller waits for a call
        // that has begun, however it is released.
        std::unique_lock<std::mutex> lock(call->mutex);
        call->ended.wait(lock, [&call] { return call->done || (call->released && !call->begun); });
        done = call->done;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.erase(call);
    return done;
}

void UiThreadCalls::release() {
    std::vector<std::shared_ptr<Call>> calls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        calls.assign(queued_.begin(), queued_.end());
    }
    for (const std::shared_ptr<Call>& call : calls) {
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            call->released = true;
        }
        call->ended.notify_all();
    }
}

void UiThreadCalls::reopen() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = false;
}
