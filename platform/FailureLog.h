#pragma once

#include <map>
#include <mutex>
#include <string>

namespace platform {

// Which failure of each file a store last logged, so that a file that stays
// unreadable or damaged is logged once, not at every operation, and again
// when it fails another way or fails anew after a good reading.
class FailureLog {
public:
    // Notes what the latest reading of the file found wrong (empty for
    // nothing); true when that is news to log: a failure other than the one
    // noted last.
    bool note(const std::string& path, const std::string& failure);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> logged_;
};

}  // namespace platform
