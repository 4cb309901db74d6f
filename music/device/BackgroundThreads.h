#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Music {

// Counts the device's threads that nobody waits for: the short threads that
// close a released connection or shut a closed device down, and the service
// run loop's worker, so that no caller waits for the watch. A program or a
// test waits here for all of them before it leaves, so that none outlives
// what it uses. The threads it starts itself it joins once they are done.
//
// It lives as long as the process: a thread still finishing while the
// process ends never finds it destroyed.
class BackgroundThreads {
public:
    static BackgroundThreads& instance();

    // Runs the job on a thread of its own, counted until the job returned;
    // false when no thread could be made.
    bool run(std::function<void()> job);
    // Counted for as long as the holder keeps it (the run loop's handler,
    // which its worker holds until it ends).
    std::shared_ptr<void> hold();
    // True once nothing is counted any more and the threads run() started
    // have ended; false after the time-out.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    struct Thread {
        std::thread thread;
        bool done = false;
    };

    BackgroundThreads() = default;

    void release();
    // Joins the threads whose jobs have returned.
    void joinDone();

    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
    std::list<Thread> threads_;
};

}  // namespace Music
