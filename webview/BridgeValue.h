#pragma once

#include <string>
#include <vector>

namespace Json {
class Value;
}

// One JavaScript value crossing the page bridge, with the type tests the
// bridge functions apply to their arguments: a number counts as an integer
// when it is whole and within int32, as an unsigned integer when it is whole
// and within 0 to 2^32 - 1. Objects, arrays and functions are carried only as
// "an object", which no argument check accepts.
class BridgeValue {
public:
    enum class Type { Undefined, Null, Bool, Number, String, Object };

    BridgeValue() = default;
    static BridgeValue undefined() { return BridgeValue(); }
    static BridgeValue null();
    static BridgeValue object();
    static BridgeValue fromBool(bool value);
    static BridgeValue fromInt(int value);
    static BridgeValue fromDouble(double value);
    static BridgeValue fromString(const std::string& value);

    Type type() const { return type_; }
    bool isUndefined() const { return type_ == Type::Undefined; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBool() const { return type_ == Type::Bool; }
    bool isInt() const;
    bool isUInt() const;
    bool isDouble() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }

    bool getBoolValue() const { return bool_; }
    int getIntValue() const;
    unsigned getUIntValue() const;
    double getDoubleValue() const { return number_; }
    const std::string& getStringValue() const { return string_; }

    // The wire form between the page's script and the program: JSON's own
    // types as they are, undefined as {"undefined":true} and anything else
    // as {"object":true}.
    Json::Value toJson() const;
    static BridgeValue fromJson(const Json::Value& json);

    bool operator==(const BridgeValue& other) const;
    bool operator!=(const BridgeValue& other) const { return !(*this == other); }

private:
    Type type_ = Type::Undefined;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
};

using BridgeValueList = std::vector<BridgeValue>;
