#pragma once

#include <atomic>
#include <functional>
#include <memory>

// A unit of background work, run once by a worker of an OperationQueue.
// Operations are always owned by a std::shared_ptr, so that the completion can
// be handed a shared pointer to the operation it reports on.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    using CompletionCallback = std::function<void(const std::shared_ptr<Operation>&)>;

    virtual ~Operation();

    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Marks the operation cancelled, from any thread. The running work is not
    // interrupted: main() polls isCancelled() and stops early. Subclasses that
    // extend it call the base.
    virtual void cancel();

    bool isCancelled() const;

    // Replaces the completion, which runs on the worker thread after a run that
    // was not cancelled. Owners set it before adding the operation to a queue.
    void setCompletionCallback(const CompletionCallback& callback);
    // The name the music code uses for the same setter.
    void setCompletion(const CompletionCallback& callback) { setCompletionCallback(callback); }

    // Runs the operation once; queue workers call it. An operation that is
    // already executing or was cancelled is skipped, and a run during which the
    // operation was cancelled calls no completion.
    void execute();

protected:
    Operation();

    // The work itself.
    virtual void main() = 0;

private:
    std::atomic<bool> executing_{false};
    std::atomic<bool> cancelled_{false};
    CompletionCallback completion_;
};
