/*
 * Turns the optional error code of a refresh run into the pair a result carries. Both factories
 * hand their code to create, and the constructor derives status and errorKind from that one code,
 * so the two agree.
 */
#include "music/sync/devicedata/RefreshServiceResult.h"

#include "music/sync/engine/SyncError.h"

namespace Music {

int resultStatusFor(const std::optional<int>& error) {
    if (!error)
        return RefreshServiceResult::Success;
    // Code 10 gives Failed with a Communication kind; code 8 gives Cancelled with kind None.
    return *error == static_cast<int>(SyncError::Cancelled) ? RefreshServiceResult::Cancelled
                                                            : RefreshServiceResult::Failed;
}

RefreshServiceResult::RefreshServiceResult(const std::optional<int>& error)
    : status(resultStatusFor(error)), errorKind(static_cast<int>(syncErrorKind(error))) {}

std::shared_ptr<const RefreshServiceResult> RefreshServiceResult::createSuccess() {
    return create(std::nullopt);
}

std::shared_ptr<const RefreshServiceResult> RefreshServiceResult::createCancelled() {
    return create(static_cast<int>(SyncError::Cancelled));
}

std::shared_ptr<const RefreshServiceResult> RefreshServiceResult::create(const std::optional<int>& error) {
    return std::make_shared<const RefreshServiceResult>(error);
}

}  // namespace Music
