/*
 * Writes the signed-in user's name and id as a JSON object and reads them back through the same
 * two keys.
 */
#include "site/UserInfo.h"

#include "site/JsonHelpers.h"

namespace Site {

const std::string UserInfo::NameKey = "name";
const std::string UserInfo::UserIdKey = "userId";

UserInfo::UserInfo(const std::string& name, const std::string& userId) : name(name), userId(userId) {}

std::string UserInfo::toJson() const {
    // Both keys are written even when empty, unlike in TrackerInfo::toJson.
    Json::Value root(Json::objectValue);
    root[NameKey] = name;
    root[UserIdKey] = userId;
    return MV::JsonHelpers::writeCompact(root);
}

void UserInfo::fromJson(const std::string& text) {
    // Cleared first, so unreadable text leaves no earlier user behind.
    name.clear();
    userId.clear();
    Json::Value root;
    if (!MV::JsonHelpers::parse(text, root) || !root.isObject())
        return;
    name = MV::JsonHelpers::getString(root, NameKey);
    userId = MV::JsonHelpers::getString(root, UserIdKey);
}

}  // namespace Site
