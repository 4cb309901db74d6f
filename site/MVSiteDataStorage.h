#pragma once

#include "site/SiteDataStorage.h"

#include <memory>

// The stored site data as protected values of the user store: the watch
// record, its TLS key included, under "music.tracker_info" and the user
// under "music.user_info", each as the JSON text of its model. A value that is
// present but not usable loads as a record with empty fields.
class MVSiteDataStorage final : public Music::SiteDataStorage {
public:
    static std::shared_ptr<MVSiteDataStorage> create();

    std::optional<Site::TrackerInfo> loadTrackers() override;
    bool saveTracker(const Site::TrackerInfo& tracker) override;
    bool deleteTracker() override;
    std::optional<Site::UserInfo> loadUserInfo() override;
    bool saveUserInfo(const Site::UserInfo& userInfo) override;
    bool deleteUserInfo() override;

    static constexpr const char* TrackerInfoKey = "music.tracker_info";
    static constexpr const char* UserInfoKey = "music.user_info";
};
