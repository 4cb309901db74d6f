#pragma once

#include "music/sync/tasks/BaseSyncTask.h"

#include <memory>

namespace Music {

// Stands in a plan for work that cannot be done: it only fails, with its code.
class ErrorTask : public BaseSyncTask<void> {
public:
    static std::shared_ptr<ErrorTask> create(int code);

    int code() const { return code_; }

protected:
    TaskResult work(const MV::ProgressCallback& progress) override;

private:
    explicit ErrorTask(int code);

    int code_;
};

}  // namespace Music
