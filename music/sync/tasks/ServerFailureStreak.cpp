/*
 * With mostUploads at 2, failure, success, failure stays false; two failures together return true.
 */
#include "music/sync/tasks/ServerFailureStreak.h"

namespace Music {

bool ServerFailureStreak::noteUpload(bool serverFailure) {
    if (!serverFailure) {
        uploads_ = 0;
        return false;
    }
    return ++uploads_ >= mostUploads;
}

}  // namespace Music
