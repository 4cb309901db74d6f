#pragma once

#include "site/TrackerInfo.h"
#include "site/UserInfo.h"

#include <optional>
#include <shared_mutex>

namespace Music {

// Keeps, between runs, the watch the user chose and the signed-in user. The
// operations take no lock: callers hold sharedMutex(), shared for the loads
// and exclusive for the saves and deletes.
class SiteDataStorage {
public:
    virtual ~SiteDataStorage() = default;

    virtual std::optional<Site::TrackerInfo> loadTrackers() = 0;
    virtual bool saveTracker(const Site::TrackerInfo& tracker) = 0;
    // False when there was nothing to delete.
    virtual bool deleteTracker() = 0;
    virtual std::optional<Site::UserInfo> loadUserInfo() = 0;
    virtual bool saveUserInfo(const Site::UserInfo& userInfo) = 0;
    virtual bool deleteUserInfo() = 0;

    std::shared_mutex& sharedMutex() { return mutex_; }

private:
    std::shared_mutex mutex_;
};

}  // namespace Music
