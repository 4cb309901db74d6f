#pragma once

#include "webview/BridgeValue.h"

#include <string>

class CEFBaseWebViewDialog;

// The page-bridge functions every web window answers: loading, logging,
// sizing, the user's persistent values, the close confirmation, Caps Lock,
// the authentication text, keeping the computer awake, configuration,
// version and the store app's state. Each checks its arguments exactly; a
// call that fails the check is handled but gives the page undefined
// (LoadURL: not handled). UI thread.
class WebViewBridgeFunctions {
public:
    // False for a name that is not one of the base's.
    static bool execute(CEFBaseWebViewDialog& dialog, const std::string& name, const BridgeValueList& arguments,
                        BridgeValue& retval);

    // The offset of standard local time from UTC in milliseconds (east positive).
    static int timeZoneOffsetMs();
};
