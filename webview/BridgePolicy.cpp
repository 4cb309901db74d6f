/*
 * Decides whether a page may talk to the program and whether one particular call may go through.
 * The caller's origin is compared with the main page by scheme, host and port. A separate test
 * looks at a call's name and first argument, to keep the program's own store keys away from pages.
 * Both tests work on their arguments alone and keep no state.
 */
#include "webview/BridgePolicy.h"

#include <QtCore/QUrl>

namespace {

// Scheme, host and port, with the scheme's default port made explicit.
QString originKey(const QUrl& url) {
    return url.scheme().toLower() + "://" + url.host().toLower() + ":" +
           QString::number(url.port(url.scheme() == "https" ? 443 : 80));
}

}  // namespace

bool BridgePolicy::isTrustedOrigin(const std::string& origin, const std::string& mainPageURL) {
    QUrl caller(QString::fromStdString(origin));
    // Built-in pages pass before the main page is looked at, so they are answered even when that
    // setting is empty or malformed.
    if (caller.scheme() == "asset")
        return true;
    QUrl main(QString::fromStdString(mainPageURL));
    // The local main page is a file of the program's folder.
    if (!mainPageURL.empty() && (mainPageURL.front() == '/' || main.scheme() == "file"))
        return caller.scheme() == "file";
    // A main page without a host, or with a scheme other than these two, has no origin to match,
    // so a remote caller is refused.
    if (!main.isValid() || main.host().isEmpty() || (main.scheme() != "https" && main.scheme() != "http"))
        return false;
    return caller.isValid() && !caller.host().isEmpty() && originKey(caller) == originKey(main);
}

bool BridgePolicy::allowsCall(const std::string& name, const BridgeValueList& arguments) {
    if (name != "StorePersistent" && name != "GetPersistent" && name != "DeletePersistent")
        return true;
    // A store call without a string key cannot name one of the program's keys, so it is let
    // through here.
    if (arguments.empty() || !arguments[0].isString())
        return true;
    // The prefix counts at position 0 alone: "music.volume" is refused, "my.music.volume" is
    // allowed.
    return arguments[0].getStringValue().rfind(OwnKeyPrefix, 0) != 0;
}
