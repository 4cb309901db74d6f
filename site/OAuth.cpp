/*
 * Converts the token pair to and from a JSON object with one member per token.
 */
#include "site/OAuth.h"

#include "site/JsonHelpers.h"

namespace Site {

// These names are part of the saved text, so changing one would leave pairs already saved
// unreadable under it.
const std::string OAuth::AccessTokenKey = "accessToken";
const std::string OAuth::RefreshTokenKey = "refreshToken";

OAuth::OAuth(const std::string& accessToken, const std::string& refreshToken)
    : accessToken(accessToken), refreshToken(refreshToken) {}

std::string OAuth::toJson() const {
    Json::Value root(Json::objectValue);
    root[AccessTokenKey] = accessToken;
    root[RefreshTokenKey] = refreshToken;
    return MV::JsonHelpers::writeCompact(root);
}

void OAuth::fromJson(const std::string& text) {
    accessToken.clear();
    refreshToken.clear();
    Json::Value root;
    // Text such as [1] parses but has no named members, so it leaves both tokens cleared.
    if (!MV::JsonHelpers::parse(text, root) || !root.isObject())
        return;
    accessToken = MV::JsonHelpers::getString(root, AccessTokenKey);
    refreshToken = MV::JsonHelpers::getString(root, RefreshTokenKey);
}

bool OAuth::isValid() const {
    return !accessToken.empty() && !refreshToken.empty();
}

}  // namespace Site
