#pragma once

namespace MV {

// Decides how a run loop runs its jobs of type F and what it does when its
// queue runs dry. Owned through a shared pointer by its creator and the loop's
// thread.
template <typename F>
class RunLoopHandler {
public:
    virtual ~RunLoopHandler() = default;

    // Runs one job, on the loop's thread, without the loop lock.
    virtual void handle(const F& job) = 0;

    // Called with the loop lock held each time the loop finds no job: posters
    // wait for it, and it must not post to its own loop.
    virtual void onIdle() {}
};

}  // namespace MV
