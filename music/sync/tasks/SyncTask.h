#pragma once

#include "music/sync/engine/Task.h"

#include <cstdint>
#include <optional>

namespace Music {

// A task of a playlist sync that can say which error ended it: a WebDAV
// error code, or one of the few codes the sync tasks set themselves (1 a
// generic failure, 7 the audio could not be prepared, 8 cancelled).
class SyncTask : public MV::Task {
public:
    // None while the task has not run or when it had no error.
    virtual std::optional<int> error() const = 0;

protected:
    explicit SyncTask(uint64_t total) : MV::Task(total) {}
};

}  // namespace Music
