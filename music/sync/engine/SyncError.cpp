/*
 * Sorts error codes for results: 2, 3 and 10 count as communication failures, 6 and 9 as lack of
 * space, and a code that is not listed as a common failure.
 */
#include "music/sync/engine/SyncError.h"

namespace Music {

SyncErrorKind syncErrorKind(const std::optional<int>& error) {
    if (!error)
        return SyncErrorKind::None;
    switch (static_cast<SyncError>(*error)) {
    case SyncError::CommunicationFailure:
    case SyncError::ConnectionFailure:
    case SyncError::ServerFailure:
        return SyncErrorKind::Communication;
    case SyncError::OutOfSpace:
    case SyncError::InsufficientStorage:
        return SyncErrorKind::OutOfSpace;
    case SyncError::Cancelled:
        return SyncErrorKind::None;
    default:
        return SyncErrorKind::Common;
    }
}

// Must name the same codes as the Communication cases in syncErrorKind, or the two would judge one
// error differently.
bool isCommunicationErrorCode(int error) {
    return error == static_cast<int>(SyncError::CommunicationFailure) ||
           error == static_cast<int>(SyncError::ConnectionFailure) ||
           error == static_cast<int>(SyncError::ServerFailure);
}

}  // namespace Music
