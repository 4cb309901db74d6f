/*
 * Writes a playlist as compact JSON text with a fixed member order and stamps it with an
 * identifier, the MD5 of such a text in hex. writeJsonValue recurses through the value and orders
 * each object by keyLess, so equal content gives equal text and thus an equal identifier.
 * serialize hashes the document first and puts the identifier in afterwards, since the hash cannot
 * cover itself.
 */
#include "music/sync/jspf/JSPFSerializer.h"

#include "toolkit/WinToolkit.h"

#include <json/writer.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace Music {
namespace JSPF {

namespace {

const char* const kIdentifier = "identifier";
const char* const kIdentity = "identity";

void writeString(const char* begin, const char* end, std::string& text) {
    text += '"';
    for (const char* p = begin; p != end; ++p) {
        // Unsigned, because a UTF-8 byte from 0x80 up would be negative in a signed char and fall
        // into the escape branch below.
        const unsigned char byte = static_cast<unsigned char>(*p);
        switch (byte) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\b':
            text += "\\b";
            break;
        case '\f':
            text += "\\f";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
                text += escaped;
            } else {
                text += static_cast<char>(byte);
            }
        }
    }
    text += '"';
}

void writeString(const std::string& value, std::string& text) {
    writeString(value.data(), value.data() + value.size(), text);
}

}  // namespace

bool keyLess(const std::string& left, const std::string& right) {
    // Equal keys must compare false, or std::sort would see identifier as less than itself.
    if (left == right)
        return false;
    // Places identifier first and identity last: title goes between the two, though plain order
    // would put it behind both.
    if (left == kIdentifier || right == kIdentity)
        return true;
    if (right == kIdentifier || left == kIdentity)
        return false;
    return left < right;
}

void writeJsonValue(const Json::Value& value, std::string& text) {
    switch (value.type()) {
    case Json::nullValue:
        text += "null";
        break;
    case Json::intValue:
        text += std::to_string(value.asLargestInt());
        break;
    case Json::uintValue:
        text += std::to_string(value.asLargestUInt());
        break;
    case Json::realValue:
        text += Json::valueToString(value.asDouble());
        break;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // Taken as a range, so that a zero byte inside the string does not end it.
        value.getString(&begin, &end);
        writeString(begin, end, text);
        break;
    }
    case Json::booleanValue:
        text += value.asBool() ? "true" : "false";
        break;
    case Json::arrayValue:
        text += '[';
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            if (i > 0)
                text += ',';
            writeJsonValue(value[i], text);
        }
        text += ']';
        break;
    case Json::objectValue: {
        // Pointers into value spare the sort from copying whole subtrees; they hold because value
        // is not changed meanwhile.
        std::vector<std::pair<std::string, const Json::Value*>> members;
        for (auto it = value.begin(); it != value.end(); ++it)
            members.emplace_back(it.name(), &*it);
        std::sort(members.begin(), members.end(),
                  [](const auto& left, const auto& right) { return keyLess(left.first, right.first); });
        text += '{';
        for (size_t i = 0; i < members.size(); ++i) {
            if (i > 0)
                text += ',';
            writeString(members[i].first, text);
            text += ':';
            writeJsonValue(*members[i].second, text);
        }
        text += '}';
        break;
    }
    }
}

void toJsonText(const Json::Value& value, std::string& text) {
    text.clear();
    writeJsonValue(value, text);
}

namespace {

std::string md5HexOf(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Md5DigestToHex is given no length, so the digest has to be exactly 16 bytes; a failure gives
    // an empty string.
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) || length != 16)
        return std::string();
    return MovaroWinToolkit::Md5DigestToHex(digest);
}

}  // namespace

std::string md5Hex(const Json::Value& value) {
    std::string text;
    toJsonText(value, text);
    return md5HexOf(text);
}

std::shared_ptr<SerializedData> serialize(const Json::Value& playlist) {
    if (!playlist.isObject())
        return nullptr;
    auto result = std::make_shared<SerializedData>();
    std::string text;
    // An identifier already present, whatever its value, stays in the hashed text and is replaced
    // afterwards, so the old one influences the new.
    if (playlist.isMember(kIdentifier)) {
        Json::Value document(Json::objectValue);
        document["playlist"] = playlist;
        result->identifier = md5Hex(document);
        document["playlist"][kIdentifier] = result->identifier;
        toJsonText(document, text);
    } else {
        // The document holds the playlist alone, and "identifier" is the
        // first member of every object: both texts are written around the
        // playlist's own, which is neither copied nor written twice.
        std::string members;
        writeJsonValue(playlist, members);
        result->identifier = md5HexOf("{\"playlist\":" + members + "}");
        text = "{\"playlist\":{";
        writeString(kIdentifier, text);
        text += ':';
        writeString(result->identifier, text);
        // An empty playlist has nothing to follow the identifier, and a comma there would break
        // the JSON.
        if (members != "{}")
            text += ',';
        // Skips the opening brace, which is already written, and keeps the closing one:
        // {"title":"A"} adds "title":"A"} to the text, and the next line closes the document.
        text.append(members, 1, std::string::npos);
        text += '}';
    }
    result->data.assign(text.begin(), text.end());
    return result;
}

}  // namespace JSPF
}  // namespace Music
