/*
 * Turns the text of a page's prompt into a typed request or into nothing. Focus reports are
 * matched as fixed strings, while calls go through a strict JSON parse, then a check of shape and
 * name, and then a conversion of each argument to a BridgeValue. A failure at any of these steps
 * gives an empty optional, so a caller never sees a half-filled request.
 */
#include "webview/BridgeRequest.h"

#include <json/json.h>

#include <algorithm>
#include <memory>

namespace {

// A call nests an argument object inside the argument list inside the
// request; a little room above that, and anything deeper is not the bridge's
// script speaking.
const int kNestingLimit = 8;

// The parser reports ordinary syntax errors through its return value but throws when the nesting
// limit is passed, so both ways of failing are turned into nullopt.
std::optional<Json::Value> parseObject(const std::string& text) {
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = kNestingLimit;
    // With duplicates refused, {"f":"A","f":"B"} fails instead of one name silently winning.
    builder["rejectDupKeys"] = true;
    // Text after the closing brace makes the parse fail instead of being ignored.
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr) || !value.isObject())
            return std::nullopt;
    } catch (const Json::Exception&) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<bool> BridgeRequest::readFocusReport(const std::string& text) {
    if (text == R"({"focus":true})")
        return true;
    if (text == R"({"focus":false})")
        return false;
    return std::nullopt;
}

std::optional<BridgeRequest> BridgeRequest::readCall(const std::string& text,
                                                     const std::vector<std::string>& functions) {
    std::optional<Json::Value> request = parseObject(text);
    // Two members, together with the type tests on "f" and "a", leave no room for an extra one; a
    // missing key reads as null and fails its type test.
    if (!request || request->size() != 2)
        return std::nullopt;
    const Json::Value& name = (*request)["f"];
    const Json::Value& arguments = (*request)["a"];
    if (!name.isString() || !arguments.isArray())
        return std::nullopt;
    BridgeRequest call;
    call.name_ = name.asString();
    // The name must equal a listed one exactly, case included, before any argument is converted.
    if (std::find(functions.begin(), functions.end(), call.name_) == functions.end())
        return std::nullopt;
    for (const Json::Value& argument : arguments)
        call.arguments_.push_back(BridgeValue::fromJson(argument));
    return call;
}
