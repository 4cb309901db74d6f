/*
 * Holds one bridge value as a type tag plus one field per kind of payload, and converts it to and
 * from JSON. The factories set the tag and the field that belongs to it, leaving the others at
 * their defaults, so a getter used on the wrong type gives false, 0 or an empty text.
 */
#include "webview/BridgeValue.h"

#include <json/value.h>

#include <cmath>
#include <cstdint>
#include <limits>

BridgeValue BridgeValue::null() {
    BridgeValue value;
    value.type_ = Type::Null;
    return value;
}

BridgeValue BridgeValue::object() {
    BridgeValue value;
    value.type_ = Type::Object;
    return value;
}

BridgeValue BridgeValue::fromBool(bool flag) {
    BridgeValue value;
    value.type_ = Type::Bool;
    value.bool_ = flag;
    return value;
}

// A double holds every 32-bit integer exactly, so integers need no type of their own.
BridgeValue BridgeValue::fromInt(int number) {
    return fromDouble(number);
}

BridgeValue BridgeValue::fromDouble(double number) {
    BridgeValue value;
    value.type_ = Type::Number;
    value.number_ = number;
    return value;
}

BridgeValue BridgeValue::fromString(const std::string& text) {
    BridgeValue value;
    value.type_ = Type::String;
    value.string_ = text;
    return value;
}

// 3.0 passes and 3.5 does not; 2147483648 is one too large here but still passes isUInt. NaN and
// the infinities fail.
bool BridgeValue::isInt() const {
    return type_ == Type::Number && std::isfinite(number_) && std::trunc(number_) == number_ &&
           number_ >= std::numeric_limits<int32_t>::min() && number_ <= std::numeric_limits<int32_t>::max();
}

bool BridgeValue::isUInt() const {
    return type_ == Type::Number && std::isfinite(number_) && std::trunc(number_) == number_ && number_ >= 0 &&
           number_ <= std::numeric_limits<uint32_t>::max();
}

// The range test comes before the cast because converting an out-of-range double to int is
// undefined; such a value, or a fraction like 1.5, gives 0.
int BridgeValue::getIntValue() const {
    return isInt() ? static_cast<int>(number_) : 0;
}

unsigned BridgeValue::getUIntValue() const {
    return isUInt() ? static_cast<unsigned>(number_) : 0;
}

Json::Value BridgeValue::toJson() const {
    switch (type_) {
    case Type::Null:
        return Json::Value(Json::nullValue);
    case Type::Bool:
        return Json::Value(bool_);
    case Type::Number:
        return Json::Value(number_);
    case Type::String:
        return Json::Value(string_);
    case Type::Object: {
        Json::Value tag(Json::objectValue);
        tag["object"] = true;
        return tag;
    }
    case Type::Undefined:
        break;
    }
    // Undefined has no JSON counterpart and leaves the switch to be tagged here, which keeps it
    // apart from null.
    Json::Value tag(Json::objectValue);
    tag["undefined"] = true;
    return tag;
}

BridgeValue BridgeValue::fromJson(const Json::Value& json) {
    if (json.isNull())
        return null();
    if (json.isBool())
        return fromBool(json.asBool());
    if (json.isNumeric())
        return fromDouble(json.asDouble());
    if (json.isString())
        return fromString(json.asString());
    // The tag must be the sole member and exactly true: {"undefined":true,"x":1} and
    // {"undefined":1} both fall through to object().
    if (json.isObject() && json.size() == 1 && json["undefined"] == Json::Value(true))
        return undefined();
    return object();
}

// Values of different types are never equal. Objects carry no content, so two of them compare
// equal, and a NaN differs even from itself.
bool BridgeValue::operator==(const BridgeValue& other) const {
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case Type::Bool:
        return bool_ == other.bool_;
    case Type::Number:
        return number_ == other.number_;
    case Type::String:
        return string_ == other.string_;
    default:
        return true;
    }
}
