/*
 * Keeps the last failure text per path; one mutex makes comparing and replacing it a single step.
 */
#include "platform/FailureLog.h"

namespace platform {

bool FailureLog::note(const std::string& path, const std::string& failure) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A new path starts empty, so a good first reading is no news.
    std::string& logged = logged_[path];
    if (failure == logged)
        return false;
    logged = failure;
    // A recovery is stored but not reported, so the same failure counts as news again afterwards.
    return !logged.empty();
}

}  // namespace platform
