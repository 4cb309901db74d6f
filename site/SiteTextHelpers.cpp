/*
 * Prepares web API text for the log and converts text to and from URL escapes. For the log, JSON
 * is parsed, masked by member and laid out again, while text that does not parse takes a
 * plain-text path.
 */
#include "site/SiteTextHelpers.h"

#include "site/JsonHelpers.h"
#include "site/JsonLogWriter.h"
#include "toolkit/BoundedLogText.h"
#include "toolkit/LogMask.h"

#include <cstdio>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // 87 is the code of 'a' less 10, so 'F' becomes 'f', 102, and gives 15.
    return static_cast<unsigned char>(lower) - 87;
}

}  // namespace

std::string formatJsonForLog(const std::string& text) {
    Json::Value root;
    if (!MV::JsonHelpers::parse(text, root))
        return text;
    MV::BoundedLogText logged;
    JsonLogWriter(logged).write(root);
    return logged.text();
}

std::string replyForLog(const std::string& body) {
    // Secrets are masked first, while the body is whole: a shortened text would no longer parse as
    // JSON.
    return MV::boundForLog(MV::hidePskInLog(formatJsonForLog(MV::hideSecretsInLog(body))));
}

std::string urlEncode(const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letterOrDigit || c == '~' || c == '!' || c == '*' || c == '(' || c == ')' || c == '\'') {
            encoded += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating zero.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02x", c);
            encoded += escape;
        }
    }
    return encoded;
}

std::string urlDecode(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "%2f" gives 2 * 16 + 15 = 47, a slash. A percent sign with fewer than two characters
        // after it is copied as it stands.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            decoded += static_cast<char>((high * 16 + (low & 0x0F)) & 0xFF);
            i += 2;
        } else if (c == '+') {
            decoded += ' ';
        } else {
            decoded += c;
        }
    }
    return decoded;
}

namespace MV {

std::string hideSecretsInLog(const std::string& text) {
    Json::Value root;
    // Parsing lets members be masked in the tree, whatever the spacing of the text.
    if (MV::JsonHelpers::parse(text, root)) {
        hideSecretMembers(root);
        return MV::JsonHelpers::writeCompact(root);
    }
    return hideSecretFieldsInLog(text);
}

}  // namespace MV
