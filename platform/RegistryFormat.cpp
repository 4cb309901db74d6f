/*
 * Converts between the text of a hive and its keys and values. Parsing is one pass over the lines:
 * a line that opens with a bracket starts a key, one that opens with a quote is added to the last
 * key read, and both go through unescape() for their quoted parts. Serializing writes the same
 * forms with escape(), so the two helpers must change together. Bad input does not stop a parse;
 * it is counted on the way and put into words at the end by damageText().
 */
#include "platform/RegistryFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace platform {
namespace {

const char HexDigits[] = "0123456789abcdef";

// Names and strings are written between quotes or brackets with "\\", the
// quote, "]" and control characters escaped, so that every entry stays on its line.
std::string escape(const std::string& text) {
    // One set of escapes serves key names, value names and texts, so a quote is escaped in a key
    // name too. A newline becomes \x0a, while bytes from 0x80 up pass unchanged, which keeps UTF-8
    // text as it is.
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte such as 0xc3 would be negative, pass for a control
        // character and index HexDigits out of range.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"' || c == ']') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += HexDigits[u >> 4];
            out += HexDigits[u & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// The byte that two hexadecimal digits at position stand for; -1 when they do not.
int hexByte(const std::string& text, std::size_t position) {
    // The length is tested first, so that neither index runs past the end. With both digits
    // checked, stoi below has no reason to throw.
    if (position + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[position])) ||
        !std::isxdigit(static_cast<unsigned char>(text[position + 1])))
        return -1;
    return std::stoi(text.substr(position, 2), nullptr, 16);
}

// Reads an escaped text from position up to the unescaped terminator; false
// when the terminator is missing or an escape is malformed.
bool unescape(const std::string& line, std::size_t& position, char terminator, std::string& out) {
    // On success position is left just behind the terminator, at most at the line's size, and
    // callers go on from there. Text is appended to out, which must therefore start empty.
    while (position < line.size()) {
        char c = line[position++];
        if (c == terminator)
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (position >= line.size())
            return false;
        char next = line[position++];
        // A character other than x after a backslash stands for itself, which undoes the escapes
        // of the backslash, the quote and the bracket alike.
        if (next != 'x') {
            out += next;
            continue;
        }
        int byte = hexByte(line, position);
        if (byte < 0)
            return false;
        out += static_cast<char>(byte);
        position += 2;
    }
    return false;
}

bool parseValue(const std::string& line, RegistryValue& value) {
    // parse() has already seen the opening quote at index 0.
    std::size_t position = 1;
    // When the name's closing quote ends the line, position equals the size; compare() then sees
    // an empty text and the line is refused without a throw.
    if (!unescape(line, position, '"', value.name) || line.compare(position, 1, "=") != 0)
        return false;
    ++position;
    if (line.compare(position, 6, "dword:") == 0) {
        std::string digits = line.substr(position + 6);
        // Exactly eight digits fill 32 bits, so stoul cannot overflow the number, and anything
        // after them is refused: "0000002a" gives 42, "2a" is no value.
        if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        value.type = RegistryValueType::Dword;
        value.number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        return true;
    }
    if (line.compare(position, 4, "hex:") == 0) {
        value.type = RegistryValueType::Binary;
        // Each byte takes three places, two digits and a comma. In "01,02" the first round finds
        // the comma at index 2 and the second ends with the line. Nothing after "hex:" gives empty
        // data.
        for (std::size_t i = position + 4; i < line.size(); i += 3) {
            int byte = hexByte(line, i);
            if (byte < 0 || (i + 2 < line.size() && line[i + 2] != ','))
                return false;
            value.data += static_cast<char>(byte);
        }
        return true;
    }
    if (line.compare(position, 1, "\"") == 0) {
        ++position;
        value.type = RegistryValueType::String;
        // The closing quote must be the last character; text behind it makes the line unreadable.
        return unescape(line, position, '"', value.data) && position == line.size();
    }
    return false;
}

bool parseKeyLine(const std::string& line, RegistryKey& key) {
    // Skips the opening bracket. The first unescaped "]" must end the line, so "[a\]b]" names the
    // key "a]b".
    std::size_t position = 1;
    return unescape(line, position, ']', key.name) && position == line.size();
}

std::string plural(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string damageText(std::size_t nuls, std::size_t unreadLines, std::size_t firstUnread) {
    // Stays empty when both counts are zero, which is how callers tell an undamaged file.
    std::string text;
    if (nuls > 0)
        text = "it holds " + plural(nuls, "NUL byte") + ", which no hive holds, and is read without them";
    if (unreadLines > 0) {
        if (!text.empty())
            text += "; ";
        text += plural(unreadLines, "line") + " of it cannot be read (the first is line " +
                std::to_string(firstUnread) + ")";
    }
    return text;
}

}  // namespace

RegistryKey* RegistryContents::findKey(const std::string& keyPath) {
    // The first of several keys with the same name wins. The pointer leads into the vector, so
    // adding or removing keys can leave it dangling.
    for (RegistryKey& key : keys)
        if (RegistryFormat::sameName(key.name, keyPath))
            return &key;
    return nullptr;
}

const RegistryKey* RegistryContents::findKey(const std::string& keyPath) const {
    // The cast lets both overloads share one search; the other one changes nothing in the object.
    return const_cast<RegistryContents*>(this)->findKey(keyPath);
}

bool RegistryFormat::sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // Only A to Z are folded, by hand, so the result does not depend on the locale, and bytes from
    // 0x80 up must match exactly.
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

RegistryParse RegistryFormat::parse(const std::string& bytes) {
    RegistryParse parsed;
    // A written hive escapes every control character: a NUL byte is damage,
    // and leaving it out gives back the line it was put into.
    const std::size_t nuls = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
    std::string text;
    if (nuls > 0) {
        text.reserve(bytes.size() - nuls);
        std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(text), [](char c) { return c != '\0'; });
    }
    // The bytes are copied only when there is a NUL to leave out. Newlines are kept, so line
    // numbers still fit the file.
    const std::string& source = nuls > 0 ? text : bytes;
    std::size_t unreadLines = 0;
    std::size_t firstUnread = 0;
    std::size_t lineNumber = 0;
    // Whether values now belong to a key: not before the first key line, nor
    // after a key line that cannot be read.
    bool inKey = false;
    for (std::size_t start = 0; start < source.size();) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string line = source.substr(start, end - start);
        // After a last line without a newline this is one past the size, which ends the loop.
        start = end + 1;
        ++lineNumber;
        // Accepts lines that end in CR LF. A carriage return inside a name is written as \x0d, so
        // one at the end is no content.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // Stays false for a line that opens with neither mark and for a value outside a readable
        // key; both count as unread.
        bool read = false;
        if (line.front() == '[') {
            RegistryKey key;
            read = parseKeyLine(line, key);
            inKey = read;
            if (read)
                parsed.contents.keys.push_back(std::move(key));
        } else if (line.front() == '"' && inKey) {
            // A fresh value for each line, so that what a failed parseValue() has already filled
            // in is dropped with it.
            RegistryValue value;
            read = parseValue(line, value);
            if (read)
                parsed.contents.keys.back().values.push_back(std::move(value));
        }
        // The count rises only for an unread line, and the number is taken just for the first.
        // Blank lines are numbered too, so it matches what an editor shows.
        if (!read && unreadLines++ == 0)
            firstUnread = lineNumber;
    }
    parsed.damage = damageText(nuls, unreadLines, firstUnread);
    return parsed;
}

std::string RegistryFormat::serialize(const RegistryContents& contents) {
    std::string out;
    for (const RegistryKey& key : contents.keys) {
        out += "[" + escape(key.name) + "]\n";
        for (const RegistryValue& value : key.values) {
            out += "\"" + escape(value.name) + "\"=";
            if (value.type == RegistryValueType::Dword) {
                char buffer[16];
                // The prefix, eight digits and the ending NUL take 15 of the 16 bytes. The zeros
                // in front are needed, as parseValue() insists on eight digits: 42 is written as
                // dword:0000002a.
                std::snprintf(buffer, sizeof(buffer), "dword:%08x", value.number);
                out += buffer;
            } else if (value.type == RegistryValueType::Binary) {
                out += "hex:";
                for (std::size_t i = 0; i < value.data.size(); ++i) {
                    unsigned char u = static_cast<unsigned char>(value.data[i]);
                    if (i > 0)
                        out += ',';
                    out += HexDigits[u >> 4];
                    out += HexDigits[u & 0xf];
                }
            } else {
                out += "\"" + escape(value.data) + "\"";
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

}  // namespace platform
