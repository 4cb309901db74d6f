/*
 * Reads a .reg text file into memory and answers lookups of its values. load decodes the whole
 * file by its byte order mark, cuts it into lines of limited length, and gathers the name=value
 * lines under the [key] line above them. A caller then picks a key with selectKey and reads from
 * it with getValue, in that order. Values stay plain text: apart from one enclosing pair of quotes
 * nothing is removed, so escapes and type prefixes remain.
 */
#include "setup/RegFileReader.h"

#include "toolkit/TextConversion.h"

#include <cwchar>
#include <vector>

namespace {

// The line buffer holds 2048 characters with the terminating zero.
constexpr size_t MaxLinePiece = 2047;

std::wstring decodeUtf16Le(const std::string& bytes, size_t start) {
    std::wstring units;
    // An odd last byte is dropped.
    for (size_t i = start; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    // Joins surrogate pairs into the characters they encode.
    std::wstring text;
    for (size_t i = 0; i < units.size(); ++i) {
        wchar_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which needs a
            // wchar_t wider than 16 bits.
            text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A surrogate without its partner becomes the replacement character.
            text.push_back(0xFFFD);
        } else {
            text.push_back(unit);
        }
    }
    return text;
}

// Text-mode reading turns each CR LF into LF.
std::wstring textMode(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

std::wstring unquote(const std::wstring& piece) {
    // The size check keeps a lone quote, which is both front and back, from being taken as a pair.
    if (piece.size() >= 2 && piece.front() == L'"' && piece.back() == L'"')
        return piece.substr(1, piece.size() - 2);
    return piece;
}

}  // namespace

RegFileReader::~RegFileReader() {
    close();
}

bool RegFileReader::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        return false;
    path_ = path;
    return true;
}

std::wstring RegFileReader::readText() {
    std::string bytes;
    std::vector<char> buffer(65536);
    size_t count;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0)
        bytes.append(buffer.data(), count);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return textMode(decodeUtf16Le(bytes, 2));
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The converter stops at a NUL; pieces between NULs are converted one by
    // one so that a NUL ends only the line it is in.
    std::wstring text;
    size_t from = start;
    while (from <= bytes.size()) {
        size_t nul = bytes.find('\0', from);
        size_t end = nul == std::string::npos ? bytes.size() : nul;
        text += MovaroWinToolkit::Utf8ToUtf16(bytes.substr(from, end - from));
        if (nul == std::string::npos)
            break;
        text.push_back(L'\0');
        from = nul + 1;
    }
    return textMode(text);
}

void RegFileReader::storeKey(const std::wstring& keyName, const Values& values) {
    // Values above the first key line have no key name and are dropped here. A key without values
    // is not kept either, so selectKey fails for it.
    if (keyName.empty() || values.empty())
        return;
    keys_.emplace(keyName, values);
}

bool RegFileReader::load(const std::string& path) {
    // Clears the selected key before keys_ is emptied, so that no selection outlives its entry.
    close();
    // A reader loaded again reads only the new file.
    keys_.clear();
    if (path.empty() || !open(path))
        return false;
    const std::wstring text = readText();

    std::wstring keyName;
    Values values;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = position;
        // A longer line is cut, and each piece is read as a line of its own: 3000 characters give
        // pieces of 2047 and 953.
        while (end < text.size() && end - position < MaxLinePiece) {
            if (text[end++] == L'\n')
                break;
        }
        std::wstring line = text.substr(position, end - position);
        position = end;
        // The line buffer is a C string: a NUL ends it.
        line = line.substr(0, line.find(L'\0'));
        if (!line.empty() && line.back() == L'\n')
            line.pop_back();

        if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
            storeKey(keyName, values);
            keyName = line.substr(1, line.size() - 2);
            values.clear();
            continue;
        }
        size_t equals = line.find(L'=');
        // Only a line with exactly one '=' is taken as a value; blank lines and the file's title
        // line are passed over here too.
        if (equals == std::wstring::npos || line.find(L'=', equals + 1) != std::wstring::npos)
            continue;
        values.emplace(unquote(line.substr(0, equals)), unquote(line.substr(equals + 1)));
    }
    // No key line follows the last key, so its values are stored here.
    storeKey(keyName, values);
    return true;
}

bool RegFileReader::selectKey(const std::wstring& keyName) {
    // A failed call leaves the earlier selection in place.
    if (keyName.empty() || keys_.find(keyName) == keys_.end())
        return false;
    currentKey_ = keyName;
    return true;
}

bool RegFileReader::getValue(const std::wstring& valueName, std::wstring& text) const {
    if (currentKey_.empty() || valueName.empty())
        return false;
    // The lookup relies on selectKey accepting only names in keys_ and on load dropping the
    // selection before it empties keys_.
    const Values& values = keys_.at(currentKey_);
    auto found = values.find(valueName);
    if (found == values.end())
        return false;
    text = found->second;
    return true;
}

void RegFileReader::close() {
    // The values read stay in keys_, but getValue fails until selectKey is called again.
    currentKey_.clear();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    path_.clear();
}
