/*
 * Turns path bytes into "%XY" form and back; "%" itself is encoded too, so decoding an encoded
 * path gives the same bytes.
 */
#include "tests/peers/PercentEncoding.h"

#include <cctype>

namespace testpeers {

std::string percentEncoded(const std::string& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string result;
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            result += static_cast<char>(c);
        } else {
            result += '%';
            // High half first: the byte 0xC3 gives "%C3".
            result += hex[c >> 4];
            result += hex[c & 15];
        }
    }
    return result;
}

std::string percentDecoded(const std::string& text) {
    std::string result;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        // A cut-off "%4" at the end stays as it is, and std::stoi, which throws on text without
        // digits, gets two hex digits.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Steps past the digits, so a decoded "%" is not read again: "%2541" gives "%41".
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace testpeers
