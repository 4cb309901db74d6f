#pragma once

#include "music/sync/engine/CompoundTask.h"
#include "music/sync/tasks/SyncTask.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Music {

// A sync task that runs a list of sub-tasks through its inner compound task
// and answers, as its error, the error of the sub-task that stopped it. The
// uploads among the next few entries (as many as the bytes they may hold
// allow) are encoded ahead while an entry runs, so that a track's encoding
// overlaps the uploads before it; what no turn took over is discarded when
// the run ends.
class CompoundSyncTask : public SyncTask {
public:
    class InnerTask;

    std::optional<int> error() const override;
    const std::shared_ptr<InnerTask>& inner() const { return inner_; }

    // Starts the encoding of the uploads among the entries, at any depth.
    void prepare();
    // Stops and joins the encodings of prepare() that no turn took over.
    void discardPreparation();
    // The most bytes the encodings of prepare() hold until their turns.
    uint64_t bytesHeldAhead() const;

protected:
    explicit CompoundSyncTask(std::shared_ptr<InnerTask> inner);

    Status run(const MV::ProgressCallback& progress) override;

    virtual void taskStarted(const MV::CompoundTask::Entry& /*entry*/) {}
    virtual void taskFinished(const MV::CompoundTask::Entry& /*entry*/) {}

private:
    std::shared_ptr<InnerTask> inner_;
};

// Runs the entries and remembers the sync task that made it stop; passes the
// start and end of every entry on to the compound sync task that runs it.
class CompoundSyncTask::InnerTask : public MV::CompoundTask {
public:
    // Entries without a task are left out.
    static std::shared_ptr<InnerTask> create(const std::vector<Entry>& entries);

    const std::shared_ptr<SyncTask>& failedTask() const { return failedTask_; }

protected:
    void taskFailed(const Entry& entry) override;
    void taskStarted(const Entry& entry) override;
    void taskFinished(const Entry& entry) override;

private:
    friend class CompoundSyncTask;

    explicit InnerTask(std::vector<Entry> entries);

    std::weak_ptr<CompoundSyncTask> owner_;
    std::shared_ptr<SyncTask> failedTask_;
    // The entries before this one were prepared.
    size_t preparedEnd_ = 0;
};

}  // namespace Music
