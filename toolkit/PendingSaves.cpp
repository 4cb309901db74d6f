/*
 * Keeps the live registrations in a doubly linked list threaded through the objects themselves,
 * oldest first. One mutex guards every link and stays held for the whole of a write-out.
 */
#include "toolkit/PendingSaves.h"

#include <mutex>

namespace {

// Constant-initialised and trivially destructible: an exit that destroys
// the static objects leaves these as they are.
std::mutex registrationsMutex;
PendingSaves::Registration* first = nullptr;
PendingSaves::Registration* last = nullptr;

}  // namespace

PendingSaves::Registration::Registration(std::function<void()> writeNow) : writeNow_(std::move(writeNow)) {
    std::lock_guard<std::mutex> lock(registrationsMutex);
    previous_ = last;
    (last ? last->next_ : first) = this;
    last = this;
}

PendingSaves::Registration::~Registration() {
    std::lock_guard<std::mutex> lock(registrationsMutex);
    (previous_ ? previous_->next_ : first) = next_;
    (next_ ? next_->previous_ : last) = previous_;
}

void PendingSaves::writeAll() {
    std::lock_guard<std::mutex> lock(registrationsMutex);
    // A writeNow must not create or destroy a Registration, since that would lock the mutex this
    // thread already holds.
    for (Registration* registration = first; registration; registration = registration->next_)
        registration->writeNow_();
}
