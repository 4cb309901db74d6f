/*
 * Runs one status request at a time and turns its outcome into a callback. checkServerReachability
 * clears the old results, marks the check as in flight and sends; the connection then reports to
 * handleServerResponse or handleHttpConnectionError. Both handlers clear the mark, store what they
 * learned under lock_ and call back only after releasing it. The getters take the same lock, so
 * they can be used from other threads.
 */
#include "app/ServerStatusChecker.h"

#include "net/WinInetProxySettings.h"
#include "servicelink/PipeClientLogger.h"
#include "servicelink/PipeClientTextLogger.h"
#include "site/JsonHelpers.h"

#include <json/value.h>

#include <memory>

namespace {

// The answer's members; false when the body is no JSON object or a member
// has a type the reader cannot convert.
bool readAnswer(const std::string& body, bool& supported, std::optional<std::string>& message,
                std::optional<std::string>& updateText) {
    Json::Value root;
    // Members are looked up by name, which needs an object; a body such as [1] ends here.
    if (!MV::JsonHelpers::parse(body, root) || !root.isObject())
        return false;
    try {
        const Json::Value& supportedValue = root["supported"];
        // A missing or null member reads as not supported and still leaves the answer usable.
        supported = !supportedValue.isNull() && supportedValue.asBool();
        if (!root["message"].isNull())
            message = root["message"].asString();
        if (!root["updateText"].isNull())
            updateText = root["updateText"].asString();
        return true;
    } catch (const Json::Exception&) {
        // Reached when a conversion throws, for example when "message" holds an array. Members
        // read before that stay in the outputs.
        return false;
    }
}

}  // namespace

ServerStatusChecker::ServerStatusChecker() {
    connection_.SetLogger(std::make_shared<PipeClientTextLogger>());
    connection_.SetResponseCallback(
        [this](const std::string& body, const std::optional<unsigned>& status, const std::string&) {
            handleServerResponse(body, status);
        });
    connection_.SetErrorCallback([this](const std::optional<unsigned>& status) { handleHttpConnectionError(status); });
}

ServerStatusChecker::~ServerStatusChecker() {
    connection_.Cancel();
    inFlight_ = false;
    supportedCallback = nullptr;
    unreachableCallback = nullptr;
}

void ServerStatusChecker::cancelRequest() {
    connection_.Cancel();
    // No handler runs for a cancelled check, so the mark is cleared here; left set, it would make
    // each later check return at once.
    inFlight_ = false;
}

void ServerStatusChecker::checkServerReachability(const std::string& url) {
    // Testing and setting the mark are separate steps, so this holds only while checks start on a
    // single thread.
    if (inFlight_)
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Until the new check ends, the getters answer nothing rather than the previous check's
        // values.
        lastStatus_.reset();
        message_.reset();
        updateText_.reset();
    }
    MovaroWinToolkit::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"Content-Type", "text/xml"}, {"User-Agent", UserAgent}};
    logDebugFormat("%s: Sending status request to %s", "ServerStatusChecker::checkServerReachability", url.c_str());
    applyWebViewProxySettings(connection_);
    // Set before sending, because the worker may finish before SendRequestAsync returns; setting
    // it afterwards could overwrite the handler's false and block later checks.
    inFlight_ = true;
    connection_.SendRequestAsync(request);
}

void ServerStatusChecker::handleServerResponse(const std::string& body, const std::optional<unsigned>& status) {
    static const char* const tag = "ServerStatusChecker::handleServerResponse";
    inFlight_ = false;
    bool supported = false;
    std::optional<std::string> message;
    std::optional<std::string> updateText;
    const bool usable = readAnswer(body, supported, message, updateText);
    {
        // The lock ends with this block. std::mutex is not recursive, so a callback that used a
        // getter under it would deadlock.
        std::lock_guard<std::mutex> guard(lock_);
        lastStatus_ = status;
        message_ = message;
        updateText_ = updateText;
    }
    if (status)
        logDebugFormat("%s: Received status code for request: %lu", tag, static_cast<unsigned long>(*status));
    logDebugFormat("Received response from server: %s", body.c_str());

    // The body alone decides, not the status. {"supported":false,"message":"x"} calls
    // unreachableCallback with "x" and General; a body that is not JSON gives the same type
    // without a message.
    if (usable && supported) {
        if (supportedCallback)
            supportedCallback();
    } else if (unreachableCallback) {
        unreachableCallback(usable ? message : std::nullopt, General);
    }
}

void ServerStatusChecker::handleHttpConnectionError(const std::optional<unsigned>& status) {
    static const char* const tag = "ServerStatusChecker::handleHttpConnectionError";
    inFlight_ = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // message_ and updateText_ need no reset, since the start of the check emptied them.
        lastStatus_ = status;
    }
    logDebugFormat("%s: Error while sending status request to server.", tag);
    UnreachableType type = General;
    if (status) {
        logDebugFormat("%s: Received status code for request: %lu", tag, static_cast<unsigned long>(*status));
        if (*status >= 500 || *status == 407)
            type = ServerError;
    }
    if (unreachableCallback)
        unreachableCallback(std::nullopt, type);
}

std::optional<unsigned> ServerStatusChecker::getLastStatusCode() const {
    // The result is copied under the lock, as a handler may be writing it on the worker thread.
    std::lock_guard<std::mutex> guard(lock_);
    return lastStatus_;
}

std::optional<std::string> ServerStatusChecker::getMessage() const {
    std::lock_guard<std::mutex> guard(lock_);
    return message_;
}

std::optional<std::string> ServerStatusChecker::getUpdateText() const {
    std::lock_guard<std::mutex> guard(lock_);
    return updateText_;
}
