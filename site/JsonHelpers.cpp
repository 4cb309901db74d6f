#include "site/JsonHelpers.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>

namespace MV {
namespace JsonHelpers {
namespace {

// An integer as the text had it; JsonCpp's isIntegral also admits 5.0.
bool isInteger(const Json::Value& value) {
    return value.type() == Json::intValue || value.type() == Json::uintValue;
}

}  // namespace

Json::Value getValue(const Json::Value& container, const std::string& key) {
    if (!container.isObject())
        return Json::Value();
    return container.get(key, Json::Value());
}

std::string getString(const Json::Value& container, const std::string& key) {
    const Json::Value value = getValue(container, key);
    return value.isString() ? value.asString() : std::string();
}

std::string getString(const Json::Value& array, Json::ArrayIndex index) {
    if (!array.isArray() || index >= array.size())
        return std::string();
    const Json::Value& value = array[index];
    return value.isString() ? value.asString() : std::string();
}

int getInt(const Json::Value& container, const std::string& key) {
    const Json::Value value = getValue(container, key);
    return isInteger(value) && value.isInt() ? value.asInt() : 0;
}

bool getBool(const Json::Value& container, const std::string& key) {
    const Json::Value value = getValue(container, key);
    return value.isBool() && value.asBool();
}

uint64_t getUInt64(const Json::Value& container, const std::string& key) {
    const Json::Value value = getValue(container, key);
    if (value.isBool())
        return value.asBool() ? 1 : 0;
    if (isInteger(value))
        return value.isUInt64() ? value.asUInt64() : 0;
    if (value.type() == Json::realValue) {
        // 2^64 exactly is the first real that does not fit.
        const double real = value.asDouble();
        return real >= 0.0 && real < 18446744073709551616.0 ? static_cast<uint64_t>(real) : 0;
    }
    return 0;
}

Json::Value getObject(const Json::Value& container, const std::string& key) {
    const Json::Value value = getValue(container, key);
    return value.isObject() ? value : Json::Value(Json::objectValue);
}

Json::Value getObject(const Json::Value& array, Json::ArrayIndex index) {
    if (!array.isArray() || index >= array.size())
        return Json::Value(Json::objectValue);
    const Json::Value& value = array[index];
    return value.isObject() ? value : Json::Value(Json::objectValue);
}

Json::Value getArray(const Json::Value& container, const std::string& key) {
    const Json::Value value = getValue(container, key);
    return value.isArray() ? value : Json::Value(Json::arrayValue);
}

bool parse(const std::string& text, Json::Value& root) {
    // The builder's settings are a document of their own: built once, and
    // only read by each reader it makes. Never destroyed, so that a thread
    // still reading at the process's exit finds it.
    static const Json::CharReaderBuilder& builder = *new Json::CharReaderBuilder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    try {
        // The reader throws, rather than recursing on, when nesting goes
        // beyond its limit.
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    root = std::move(parsed);
    return true;
}

std::string writeCompact(const Json::Value& value) {
    Json::FastWriter writer;
    return writer.write(value);
}

}  // namespace JsonHelpers
}  // namespace MV
