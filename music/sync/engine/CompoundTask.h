#pragma once

#include "music/sync/engine/Task.h"

#include <memory>
#include <vector>

namespace MV {

// Runs its entries' tasks in order, each sub-task's progress mapped into its
// own range of the whole. A failure stops it only where the entry asks to; a
// communication failure or a cancellation always does.
class CompoundTask : public Task {
public:
    struct Entry {
        // May be empty: such an entry is passed over.
        std::shared_ptr<Task> task;
        bool stopOnFailure = false;
    };

    explicit CompoundTask(std::vector<Entry> entries);

    const std::vector<Entry>& entries() const { return entries_; }

protected:
    Status run(const ProgressCallback& progress) override;

    virtual void taskFailed(const Entry& /*entry*/) {}
    virtual void taskStarted(const Entry& /*entry*/) {}
    virtual void taskFinished(const Entry& /*entry*/) {}

private:
    static uint64_t totalOf(const std::vector<Entry>& entries);

    std::vector<Entry> entries_;
};

}  // namespace MV
