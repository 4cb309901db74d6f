#pragma once

#include <json/value.h>

#include <string>

namespace librarycheck {

// Whether the text reads as a library document: a JSON object with a
// "playlist" object; the document in value.
bool parsedPlaylist(const std::string& text, Json::Value& value);

// The value as the library writes its documents.
std::string compactJson(const Json::Value& value);

}  // namespace librarycheck
