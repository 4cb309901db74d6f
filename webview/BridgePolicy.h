#pragma once

#include "webview/BridgeValue.h"

#include <string>

// Who may use the page bridge. The bridge reaches the user's store, the
// sync service and the program's secrets, so only the program's own pages
// ("asset:") and pages of the configured main page's origin are answered;
// every other page, in any frame or pop-up, gets undefined. The values that
// the program keeps for itself in the user store (keys beginning with
// "music.") are out of the pages' reach.
class BridgePolicy {
public:
    // origin: the calling frame's origin ("asset:", "https://host[:port]", ...).
    // mainPageURL: the configured main page, a URL or the path of the local
    // main page file.
    static bool isTrustedOrigin(const std::string& origin, const std::string& mainPageURL);
    static bool allowsCall(const std::string& name, const BridgeValueList& arguments);

    static constexpr const char* OwnKeyPrefix = "music.";
};
