#pragma once

#include "music/sync/engine/Service.h"
#include "music/sync/engine/ServiceParams.h"
#include "music/sync/engine/ServiceRunLoop.h"
#include "platform/HeapRelease.h"
#include "toolkit/AnnouncingMutex.h"

#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace Music {

// The state machine that the refresh and sync services share. Starting only
// schedules a job; the job's run executes later on the run-loop thread, and
// finish ends a scheduled or running run with its result. Every operation
// holds the service mutex, which is recursive and which derived services take
// around their own members too. Listeners are told once the outermost holder
// has released it, in the order of the changes, so that a listener may take
// locks of its own that others hold while they call the service.
template <class Listener, class Result>
class BaseService : public Service {
public:
    using ListenerPtr = std::shared_ptr<Listener>;
    using ResultPtr = std::shared_ptr<const Result>;
    using Lock = std::lock_guard<MV::AnnouncingMutex>;

    explicit BaseService(std::shared_ptr<ServiceRunLoop> runLoop)
        : runLoop_(std::move(runLoop)), state_(runLoop_ ? Idle : Stopped) {}

    State state() const override {
        Lock lock(mutex_);
        return state_;
    }

    // The last run's result; empty until a run finished after the last start.
    ResultPtr result() const {
        Lock lock(mutex_);
        return result_;
    }

    // One listener object is held at most once, however often it is added.
    void addListener(const ListenerPtr& listener) {
        if (!listener)
            return;
        Lock lock(mutex_);
        listeners_.insert(listener);
    }

    void removeListener(const ListenerPtr& listener) {
        if (!listener)
            return;
        Lock lock(mutex_);
        listeners_.erase(listener);
    }

    // Stops the service for good: nothing is scheduled or finished after it,
    // and a job still queued does nothing. A running job is not interrupted;
    // it sees the state in its own cancellation checks.
    void stop() {
        Lock lock(mutex_);
        if (state_ != Stopped)
            setState(Stopped);
        runLoop_.reset();
    }

protected:
    // What a derived service does when the state changes, before listeners
    // hear of it.
    virtual void onStateChanged(State /*oldState*/, State /*newState*/) {}

    // The work of one job, on the run-loop thread, without the service mutex.
    virtual void run(const ServiceParams& params) = 0;

    // Stores the state and announces a change to every listener.
    void setState(State newState) {
        Lock lock(mutex_);
        if (newState == state_)
            return;
        const State oldState = state_;
        state_ = newState;
        onStateChanged(oldState, newState);
        tellListeners([oldState, newState](Listener& listener, const std::shared_ptr<Service>& self) {
            listener.stateChanged(self, oldState, newState);
        });
    }

    // Tells the listeners registered at the change, once the outermost
    // holder of the service mutex has released it.
    template <class Function>
    void tellListeners(Function function) {
        mutex_.announce([this, listeners = listeners(), function] {
            const std::shared_ptr<Service> self = weak_from_this().lock();
            for (const ListenerPtr& listener : listeners)
                function(*listener, self);
        });
    }

    // Posts one job, which keeps the service alive until it ran or was
    // dropped. The state is left as it is.
    bool schedule() {
        Lock lock(mutex_);
        if (!runLoop_ || state_ == Stopped)
            return false;
        auto self = std::static_pointer_cast<BaseService>(shared_from_this());
        return runLoop_->post([self](const ServiceParams& params) { self->runJob(params); });
    }

    // Schedules a run when idle; true while a run is scheduled or running.
    bool startIfIdle() {
        Lock lock(mutex_);
        if (state_ == Idle && schedule()) {
            result_.reset();
            setState(Scheduled);
        }
        return isActive(state_);
    }

    // Ends a scheduled or running run with the result, stored before the
    // change to idle is announced; in any other state the result is dropped.
    void finish(ResultPtr result) {
        Lock lock(mutex_);
        if (!isActive(state_))
            return;
        result_ = std::move(result);
        setState(Idle);
    }

    MV::AnnouncingMutex& mutex() const { return mutex_; }

    // A copy, so that a listener may remove itself while it is told.
    std::set<ListenerPtr, std::owner_less<ListenerPtr>> listeners() const {
        Lock lock(mutex_);
        return listeners_;
    }

private:
    void runJob(const ServiceParams& params) {
        {
            Lock lock(mutex_);
            if (state_ != Scheduled)
                return;
            setState(Running);
        }
        run(params);
        // The run's buffers are freed by now, but the allocator keeps their
        // pages, most of them in the arenas of the encoders' threads, which
        // are gone: they go back to the system while the service waits.
        platform::releaseFreeHeapMemory();
        Lock lock(mutex_);
        if (state_ == Running)
            setState(Idle);
    }

    std::shared_ptr<ServiceRunLoop> runLoop_;
    mutable MV::AnnouncingMutex mutex_;
    State state_;
    std::set<ListenerPtr, std::owner_less<ListenerPtr>> listeners_;
    ResultPtr result_;
};

}  // namespace Music
