/*
 * Parses text with JsonCpp but writes it through the library's own JSPF serializer; calls share
 * only the constant reader builder.
 */
#include "tests/music/sync/watchlibrary/PlaylistJson.h"

#include "music/sync/jspf/JSPFSerializer.h"

#include <json/reader.h>

#include <memory>

namespace librarycheck {

bool parsedPlaylist(const std::string& text, Json::Value& value) {
    static const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The object check must precede the lookup, since JsonCpp rejects a string key on an array or
    // number; a missing "playlist" is added to value as null, giving false.
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors) && value.isObject() &&
           value["playlist"].isObject();
}

std::string compactJson(const Json::Value& value) {
    std::string text;
    Music::JSPF::toJsonText(value, text);
    return text;
}

}  // namespace librarycheck
