#include "toolkit/Operation.h"

Operation::Operation() = default;

Operation::~Operation() = default;

void Operation::cancel() {
    cancelled_ = true;
}

bool Operation::isCancelled() const {
    return cancelled_;
}

void Operation::setCompletionCallback(const CompletionCallback& callback) {
    completion_ = callback;
}

void Operation::execute() {
    if (cancelled_)
        return;
    // Claiming the run atomically keeps an operation that was added twice from
    // running on two workers at once.
    if (executing_.exchange(true))
        return;
    {
        // Cleared even when the work ends by a thread interruption.
        struct ExecutingReset {
            std::atomic<bool>& flag;
            ~ExecutingReset() { flag = false; }
        } reset{executing_};
        main();
    }
    if (cancelled_ || !completion_)
        return;
    completion_(shared_from_this());
}
