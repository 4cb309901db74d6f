#pragma once

#include "music/sync/engine/BaseServiceListener.h"

#include <memory>

namespace Music {

class SyncService;
class SyncServiceOperation;

// Hears the sync service's operations as well as its state. The added
// notifications do nothing unless a listener needs them.
class SyncServiceListener : public BaseServiceListener {
public:
    // The run took the operation off its queue.
    virtual void operationStarted(const std::shared_ptr<SyncService>& service,
                                  const std::shared_ptr<SyncServiceOperation>& operation);
    // The operation ended and joined the finished list.
    virtual void operationFinished(const std::shared_ptr<SyncService>& service,
                                   const std::shared_ptr<SyncServiceOperation>& operation);
    // The pending queue or the progress totals were recomputed.
    virtual void pendingOperationsChanged(const std::shared_ptr<SyncService>& service);
};

}  // namespace Music
