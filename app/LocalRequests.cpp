/*
 * Answers page requests from the hooks that the window supplies. A request's JSON text is parsed,
 * its "name" picks a branch, and the branch either finishes at once, leaves a result to be sent,
 * or declines the request. Results share one path at the end, which copies the request's id into
 * an answer and runs it as a script in the page.
 */
#include "app/LocalRequests.h"

#include "app/MainWindowScripts.h"
#include "site/JsonHelpers.h"
#include "toolkit/LogRoute.h"

#include <json/value.h>
#include <json/writer.h>

#include <stdexcept>

namespace {

const char* const Tag = "CEFWebViewDialog::CanHandleRequest";

// Turns a parse failure into an exception, so that it ends in the same handler as a member of the
// wrong type.
Json::Value parse(const std::string& text) {
    Json::Value root;
    if (!MV::JsonHelpers::parse(text, root))
        throw std::runtime_error("Json::Reader::parse failed");
    return root;
}

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

Json::Value object(const char* key, const Json::Value& value) {
    Json::Value result(Json::objectValue);
    result[key] = value;
    return result;
}

}  // namespace

LocalRequests::LocalRequests(Hooks hooks) : hooks_(std::move(hooks)) {}

// The handler also covers exceptions from the hooks, so false can be returned after a hook has
// already run.
bool LocalRequests::CanHandleRequest(const std::string& request) {
    try {
        return handle(request);
    } catch (const std::exception& error) {
        logErrorFormat("%s: %s", Tag, error.what());
        return false;
    }
}

bool LocalRequests::handle(const std::string& request) {
    const Json::Value root = parse(request);
    const std::string name = root["name"].asString();
    // Reading through a const value adds no members: a missing "args" or argument reads as null,
    // and asString makes that an empty string. EchoClient without "data" therefore echoes "".
    const Json::Value& args = root["args"];
    Json::Value result;
    if (name == "EchoClient") {
        result = Json::Value(args["data"].asString());
    } else if (name == "GetConfigFileOption") {
        const std::string option = args["option"].asString();
        if (option == "locale")
            result = object("value", hooks_.localeCode());
        else if (option == "timezone")
            result = object("value", Json::Int64(hooks_.timeZoneOffsetMs()));
        else
            return false;
    } else if (name == "BLEGetStatus" || name == "BLEGetConnectorStatus") {
        result = object("status", "Unavailable");
    } else if (name == "UpdateTrackerInfo") {
        // Returning here skips the answer even when the request has an id; UpdateOAuthTokens and
        // FinishMusicSetup do the same.
        return true;
    } else if (name == "UpdateOAuthTokens") {
        hooks_.updateOAuthTokens(args["accessToken"].asString(), args["refreshToken"].asString());
        return true;
    } else if (name == "HasDeviceWithMusicSupport") {
        result = object("hasDeviceWithMusicSupport", hooks_.hasDeviceWithMusicSupport());
    } else if (name == "FinishMusicSetup") {
        hooks_.finishMusicSetup();
        return true;
    } else {
        return false;
    }

    if (!root.isMember("id")) {
        logWarningFormat("%s: request with command name %s has no parameter id. Response will not be sent.", Tag,
                         name.c_str());
        return true;
    }
    Json::Value answer(Json::objectValue);
    // The id is copied as a JSON value, so a number stays a number and a string stays a string for
    // the page to match.
    answer["id"] = root["id"];
    answer["name"] = "OnMethodResponse";
    answer["result"] = result;
    hooks_.runScript(MainWindowScripts::onDaemonEvent(compact(answer)));
    return true;
}
