#pragma once

#include "site/SiteDataStorage.h"

#include <memory>
#include <optional>
#include <shared_mutex>

namespace Music {

// Reads the stored watch and user records under the storage's shared lock.
// Without a storage it holds a process-wide fallback lock instead and every
// load answers none.
class SiteDataStorageReadLock {
public:
    explicit SiteDataStorageReadLock(std::shared_ptr<SiteDataStorage> storage);

    std::optional<Site::TrackerInfo> loadTrackers();
    std::optional<Site::UserInfo> loadUserInfo();

private:
    std::shared_ptr<SiteDataStorage> storage_;
    std::shared_lock<std::shared_mutex> lock_;
};

}  // namespace Music
