/*
 * Gives the added notifications empty bodies, so that a listener overrides just those it needs;
 * stateChanged stays pure and has to be implemented.
 */
#include "music/sync/engine/SyncServiceListener.h"

namespace Music {

void SyncServiceListener::operationStarted(const std::shared_ptr<SyncService>&,
                                           const std::shared_ptr<SyncServiceOperation>&) {}

void SyncServiceListener::operationFinished(const std::shared_ptr<SyncService>&,
                                            const std::shared_ptr<SyncServiceOperation>&) {}

void SyncServiceListener::pendingOperationsChanged(const std::shared_ptr<SyncService>&) {}

}  // namespace Music
