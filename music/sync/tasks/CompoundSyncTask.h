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
// uploads among the entries from the running one on are encoded ahead, so
// that the encodings overlap the uploads before them: a few more at once than
// there are cores (one fewer than the cores beside the next upload's own
// encoding, while that one runs), topped up whenever one starts or stops
// making bytes, while what they may hold in memory and in scratch files stays
// bounded. What no turn took over is discarded when the run ends.
class CompoundSyncTask : public SyncTask {
public:
    class InnerTask;

    // The most encodings ahead that make bytes at once, and the most entries
    // and bytes (in memory, and on disk) the encodings ahead may hold. The
    // bytes on disk are those of the running entry's encodings too: the
    // scratch space that bounds them is shared by every encoding of a plan,
    // and keeps the disk's last free bytes to the program's other writes.
    static size_t mostEncodingsAtOnce();
    // While the upload waits on its next track's encoding, that encoding has
    // a core of its own and at most this many others run beside it: one
    // fewer than the cores.
    static size_t mostEncodingsBesideTheNext();
    static constexpr size_t mostEntriesAhead = 64;
    static constexpr uint64_t mostBytesHeldAhead = 16 * 1024 * 1024;
    static constexpr uint64_t mostBytesSpilledAhead = 256 * 1024 * 1024;
    static constexpr uint64_t leastBytesLeftOnDisk = uint64_t(1024) * 1024 * 1024;

    std::optional<int> error() const override;
    const std::shared_ptr<InnerTask>& inner() const { return inner_; }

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
    class LookAhead;

    explicit InnerTask(std::vector<Entry> entries);

    std::weak_ptr<CompoundSyncTask> owner_;
    std::shared_ptr<SyncTask> failedTask_;
    // Shared with the callbacks of the encodings it started, which top it up
    // from their threads while the run lasts.
    const std::shared_ptr<LookAhead> lookAhead_;
};

}  // namespace Music
