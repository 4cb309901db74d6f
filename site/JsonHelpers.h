#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// Lenient lookups on parsed JSON, shared by every reader of the web API's
// replies, the stored site data and the watch's playlist files. None of them
// fails: a missing member, a container of the wrong type or a value of the
// wrong type reads as null, "", 0, false or an empty container.
//
// A value counts as empty (Json::Value::empty) when it is null, an array
// without elements or an object without members.
namespace MV {
namespace JsonHelpers {

Json::Value getValue(const Json::Value& container, const std::string& key);
std::string getString(const Json::Value& container, const std::string& key);
std::string getString(const Json::Value& array, Json::ArrayIndex index);
// An integer within the range of int; 0 for anything else.
int getInt(const Json::Value& container, const std::string& key);
bool getBool(const Json::Value& container, const std::string& key);
// Null reads as 0, a non-negative integer as itself, a boolean as 0 or 1, a
// non-negative real below 2^64 as its integral part; anything else (a
// negative number, a string, an array, an object) as 0.
uint64_t getUInt64(const Json::Value& container, const std::string& key);
Json::Value getObject(const Json::Value& container, const std::string& key);
Json::Value getObject(const Json::Value& array, Json::ArrayIndex index);
Json::Value getArray(const Json::Value& container, const std::string& key);

// Parses the text; false, with the root untouched, for text that is not JSON
// (and for nesting deeper than the reader allows).
bool parse(const std::string& text, Json::Value& root);
// The compact form: no spaces, members ordered by name, one line feed at
// the end.
std::string writeCompact(const Json::Value& value);

}  // namespace JsonHelpers
}  // namespace MV
