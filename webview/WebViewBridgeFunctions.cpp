/*
 * Carries out a page's calls by comparing the name with one branch after another. A branch checks
 * and converts its arguments, calls the dialog, the stores or a helper, and puts any answer in
 * retval. Nothing is kept here between calls: the state lives in the dialog, UserStore and
 * Settings. The return value tells only whether the call was handled, so a branch that rejects its
 * arguments usually still returns true and leaves retval as it was.
 */
#include "webview/WebViewBridgeFunctions.h"

#include "servicelink/PipeClientLogger.h"
#include "settings/LanguageHelper.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "settings/UserStore.h"
#include "toolkit/CryptoHelper.h"
#include "toolkit/SystemInfo.h"
#include "toolkit/TextConversion.h"
#include "webview/CEFBaseWebViewDialog.h"

#include <ctime>

namespace {

// Message types of the log levels a page gives: 0 Fatal, 1 Critical,
// 2 Error, 3 Warning, 5 Debug, any other Info.
int logTypeOfLevel(unsigned level) {
    // The two numberings differ, so a level must not be passed on as it is: level 1 becomes type 5
    // and level 5 becomes type 4. Level 4 has no case and is logged as Info.
    switch (level) {
    case 0: return 3;
    case 1: return 5;
    case 2: return 2;
    case 3: return 1;
    case 5: return 4;
    default: return 0;
    }
}

// True only for exactly count arguments, all of them strings; one too many fails just as one too
// few does.
bool strings(const BridgeValueList& arguments, size_t count) {
    if (arguments.size() != count)
        return false;
    for (const BridgeValue& argument : arguments) {
        if (!argument.isString())
            return false;
    }
    return true;
}

// Empty when the argument is missing or is not a string, so the caller cannot tell these from an
// empty text.
std::wstring optionalString(const BridgeValueList& arguments, size_t index) {
    if (arguments.size() <= index || !arguments[index].isString())
        return {};
    return MovaroWinToolkit::Utf8ToUtf16(arguments[index].getStringValue());
}

}  // namespace

int WebViewBridgeFunctions::timeZoneOffsetMs() {
    ::tzset();
    // The C library's timezone counts seconds west of UTC without daylight saving, and tzset must
    // have filled it first. One hour east it is -3600, which gives 3600000 here; five hours west,
    // 18000 gives -18000000.
    return static_cast<int>(-::timezone * 1000);
}

bool WebViewBridgeFunctions::execute(CEFBaseWebViewDialog& dialog, const std::string& name,
                                     const BridgeValueList& arguments, BridgeValue& retval) {
    if (name == "LoadURL") {
        if (!strings(arguments, 1))
            return false;
        dialog.loadURL(MovaroWinToolkit::Utf8ToUtf16(arguments[0].getStringValue()));
        return true;
    }
    if (name == "Log") {
        if (arguments.size() == 2 && arguments[0].isUInt() && arguments[1].isString())
            PipeClientLogger::log(logTypeOfLevel(arguments[0].getUIntValue()), arguments[1].getStringValue());
        return true;
    }
    if (name == "SetClientWindowSize") {
        // Both sides must be above zero: a call with 800 and 0 leaves the window as it is, and the
        // page is not told.
        if (arguments.size() == 2 && arguments[0].isUInt() && arguments[1].isUInt() &&
            arguments[0].getUIntValue() > 0 && arguments[1].getUIntValue() > 0)
            dialog.setClientWindowSize(arguments[0].getUIntValue(), arguments[1].getUIntValue());
        return true;
    }
    if (name == "StorePersistent") {
        // The store refuses a key that cannot be an element name of its file.
        if (strings(arguments, 2))
            retval = BridgeValue::fromBool(UserStore::setProtectedValue(
                arguments[0].getStringValue(), UserStore::instance(), arguments[1].getStringValue()));
        return true;
    }
    if (name == "GetPersistent") {
        if (!strings(arguments, 1))
            return true;
        const std::string value = UserStore::getProtectedValue(arguments[0].getStringValue(), UserStore::instance());
        // A stored empty text looks the same to the page as a missing key: both give undefined.
        if (!value.empty())
            retval = BridgeValue::fromString(value);
        return true;
    }
    if (name == "DeletePersistent") {
        if (strings(arguments, 1))
            retval = BridgeValue::fromBool(
                UserStore::instance().removeKey(arguments[0].getStringValue(), UserStore::SectionName));
        return true;
    }
    if (name == "PreventClose") {
        // Both texts are optional, and the number of arguments is not checked.
        retval = BridgeValue::fromBool(dialog.requestCloseConfirmation(optionalString(arguments, 0),
                                                                       optionalString(arguments, 1)));
        return true;
    }
    if (name == "AllowClose") {
        dialog.allowClose();
        retval = BridgeValue::fromBool(true);
        return true;
    }
    if (name == "GetCapsLockState") {
        retval = BridgeValue::fromBool(dialog.isCapsLockOn());
        return true;
    }
    if (name == "DecodeAuthentication") {
        if (!strings(arguments, 1))
            return true;
        // A page's malformed text is its own problem, never the program's end.
        try {
            // The result is assigned only once decoding has succeeded, so after an exception the
            // page gets undefined and the log gets the reason.
            retval = BridgeValue::fromString(CryptoHelper::BlowfishCryptString(
                arguments[0].getStringValue(), Settings::instance().getCrashReportAppId()));
        } catch (const BlowCryptorException& error) {
            logWarningFormat("%s: cannot decode the text: %s", "CEFBaseWebViewDialog::DecodeAuthentication",
                             error.what());
        }
        return true;
    }
    if (name == "DisableSleep") {
        // The dialog is called only for a single boolean. Other arguments give the page false, not
        // undefined as in most branches.
        retval = BridgeValue::fromBool(arguments.size() == 1 && arguments[0].isBool() &&
                                       dialog.makeSleepDisabled(arguments[0].getBoolValue()));
        return true;
    }
    if (name == "GetConfigFileOption") {
        if (!strings(arguments, 1))
            return true;
        // The locale is answered with a string and the time zone with a number, 7200000 for two
        // hours east of UTC. An unknown option gives undefined.
        const std::string option = arguments[0].getStringValue();
        if (option == "locale")
            retval = BridgeValue::fromString(LanguageHelper::GetLocaleName(
                LanguageHelper::GetSystemLanguageIfNotPreselected(Settings::instance().getLanguage())));
        else if (option == "timezone")
            retval = BridgeValue::fromInt(timeZoneOffsetMs());
        return true;
    }
    if (name == "GetClientAppVersion") {
        retval = BridgeValue::fromString(Settings::instance().getAppVersion());
        return true;
    }
    if (name == "GetMovaroForWin10AppStatus") {
        retval = BridgeValue::fromString(SystemInfo::StoreAppStateName(SystemInfo::GetStoreAppState()));
        return true;
    }
    // Reached only when no name matched; wrong arguments to a known name end in its own branch.
    return false;
}
