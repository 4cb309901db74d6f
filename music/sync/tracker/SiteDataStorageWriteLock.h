#pragma once

#include "site/SiteDataStorage.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace Music {

// Changes the stored watch and user records under the storage's exclusive
// lock. Without a storage it holds no lock and every call does nothing.
class SiteDataStorageWriteLock {
public:
    explicit SiteDataStorageWriteLock(std::shared_ptr<SiteDataStorage> storage);

    void saveTracker(const Site::TrackerInfo& record);
    void deleteTracker();
    void saveUserInfo(const Site::UserInfo& record);
    void deleteUserInfo();

private:
    std::shared_ptr<SiteDataStorage> storage_;
    std::unique_lock<std::shared_mutex> lock_;
};

}  // namespace Music
