#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

// A writer's handle on an object that carries its own reader-writer mutex,
// reached through T::sharedMutex(). While the handle lives it keeps the target
// alive and holds the mutex exclusively; readers of the target take the shared
// side. A handle built from an empty pointer holds no lock.
template <typename T>
class MVExclusiveAccess {
public:
    explicit MVExclusiveAccess(std::shared_ptr<T> target) : target_(std::move(target)) {
        if (target_)
            lock_ = std::unique_lock<std::shared_mutex>(target_->sharedMutex());
    }

    MVExclusiveAccess(const MVExclusiveAccess&) = delete;
    MVExclusiveAccess& operator=(const MVExclusiveAccess&) = delete;

    T* get() const { return target_.get(); }
    T* operator->() const { return target_.get(); }
    T& operator*() const { return *target_; }
    explicit operator bool() const { return target_ != nullptr; }

private:
    std::shared_ptr<T> target_;
    // Declared after the target, so it is released first and the mutex
    // outlives its unlock.
    std::unique_lock<std::shared_mutex> lock_;
};
