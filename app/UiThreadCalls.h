#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

// Calls that another thread makes on the UI thread and waits for (the
// updater's windows and prompts). The UI thread may stop that thread and
// wait for its end while a call is still queued, where it would never run:
// release() first answers every queued call, and every later one, with
// false at once, and their work never runs. A call the UI thread has begun
// runs to its end. release() and reopen() run on the UI thread.
class UiThreadCalls {
public:
    // Runs the work on the UI thread and waits for it; in place on the UI
    // thread. False when released, or when there is no application.
    bool run(const std::function<void()>& work);
    void release();
    // Calls run again, after the thread that made them has ended.
    void reopen();

private:
    struct Call;

    std::mutex mutex_;
    bool released_ = false;
    std::set<std::shared_ptr<Call>> queued_;
};
