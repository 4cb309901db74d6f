/*
 * Moves site records between their models and the protected values of the user store, one fixed
 * key per record. Loads share one template and deletes one helper, while saves hand the model's
 * JSON straight to the store. It keeps no copy, so each load reads the store again.
 */
#include "site/MVSiteDataStorage.h"

#include "settings/TavrinoConfig.h"
#include "settings/UserStore.h"
#include "toolkit/LogRoute.h"

namespace {

const char* const kTag = "MVSiteDataStorage";

// Only an empty stored text counts as no record; any other text gives a model, whatever fromJson
// could read from it.
template <typename Model>
std::optional<Model> load(const char* key) {
    const std::string text = UserStore::getProtectedValue(key);
    if (text.empty())
        return std::nullopt;
    Model model;
    model.fromJson(text);
    return model;
}

bool removeKey(const char* key) {
    return UserStore::instance().removeKey(key, UserStore::SectionName);
}

}  // namespace

std::shared_ptr<MVSiteDataStorage> MVSiteDataStorage::create() {
    return std::make_shared<MVSiteDataStorage>();
}

std::optional<Site::TrackerInfo> MVSiteDataStorage::loadTrackers() {
    return load<Site::TrackerInfo>(TrackerInfoKey);
}

bool MVSiteDataStorage::saveTracker(const Site::TrackerInfo& tracker) {
    // Logged before the write, so the line alone does not show that the save succeeded.
    logInfoFormat("[%s] save tracker: %s", kTag, describeTrackerInfo(tracker).c_str());
    return UserStore::setProtectedValue(TrackerInfoKey, tracker.toJson());
}

bool MVSiteDataStorage::deleteTracker() {
    logInfoFormat("[%s] delete tracker", kTag);
    return removeKey(TrackerInfoKey);
}

std::optional<Site::UserInfo> MVSiteDataStorage::loadUserInfo() {
    return load<Site::UserInfo>(UserInfoKey);
}

bool MVSiteDataStorage::saveUserInfo(const Site::UserInfo& userInfo) {
    return UserStore::setProtectedValue(UserInfoKey, userInfo.toJson());
}

bool MVSiteDataStorage::deleteUserInfo() {
    return removeKey(UserInfoKey);
}
