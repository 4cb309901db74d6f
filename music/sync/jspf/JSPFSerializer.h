#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace Music {
namespace JSPF {

// A playlist document ready to be stored on the watch.
struct SerializedData {
    // The compact JSON text.
    std::vector<char> data;
    // Upper-case MD5 hex of the document written without its identifier.
    std::string identifier;
};

// The member order of every written object: "identifier" first, "identity"
// last, any other keys by their bytes.
bool keyLess(const std::string& left, const std::string& right);

// Appends the value's compact text: no white space, members in key order,
// only quotes, backslashes and control characters escaped.
void writeJsonValue(const Json::Value& value, std::string& text);
// The same into an emptied string.
void toJsonText(const Json::Value& value, std::string& text);

// The identifier of a value: the MD5 of its compact text.
std::string md5Hex(const Json::Value& value);

// {"playlist": value} with the identifier of that document set as
// "playlist"."identifier"; nothing when the value is not an object.
std::shared_ptr<SerializedData> serialize(const Json::Value& playlist);

}  // namespace JSPF
}  // namespace Music
