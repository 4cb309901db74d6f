/*
 * Blocks in the constructor until the mutex is held; the destructor releases it.
 */
#include "toolkit/MVScopedRecursiveLock.h"

MVScopedRecursiveLock::MVScopedRecursiveLock(std::recursive_mutex& mutex) : mutex_(&mutex) {
    mutex_->lock();
}

MVScopedRecursiveLock::~MVScopedRecursiveLock() {
    mutex_->unlock();
}
