#pragma once

#include <mutex>

// Holds a recursive mutex for one scope; the owning thread may nest it.
//
// The done flag serves the synchronized-block form, whose body runs exactly
// once under the lock:
//     for (MVScopedRecursiveLock lock(mutex_); !lock.done; lock.done = true) { ... }
class MVScopedRecursiveLock {
public:
    explicit MVScopedRecursiveLock(std::recursive_mutex& mutex);
    ~MVScopedRecursiveLock();

    MVScopedRecursiveLock(const MVScopedRecursiveLock&) = delete;
    MVScopedRecursiveLock& operator=(const MVScopedRecursiveLock&) = delete;

    bool done = false;

private:
    std::recursive_mutex* mutex_;
};
