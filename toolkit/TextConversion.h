#pragma once

#include <string>
#include <string_view>

namespace MovaroWinToolkit {

// The program keeps text in UTF-8 byte strings and uses wide strings only where
// an interface wants them. Both converters stop at the first NUL of their
// input. A malformed UTF-8 sequence, a lone surrogate and a value beyond
// U+10FFFF become U+FFFD; a surrogate pair in a wide string is read as the one
// character it encodes.
std::wstring Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::wstring& text);

// Appends the value in the UTF-8 form, in as many bytes as it needs (four
// for anything beyond U+FFFF), without checking that it is a character:
// callers that must write only characters check the value first.
void AppendUtf8(std::string& out, char32_t value);

// Whether the text is well-formed UTF-8 throughout (a zero byte included): no
// malformed sequence, overlong form, surrogate or value beyond U+10FFFF.
bool IsUtf8(const std::string& text);

// The length of a UTF-8 text in UTF-16 code units, the unit the Windows path
// and URL limits count in.
std::size_t Utf16Length(const std::string& text);

// Equal texts, the letters A-Z compared without regard to case and every other
// byte exactly: the names in files the program reads are ASCII, and this
// answer does not hang on the process's locale.
bool EqualsIgnoringAsciiCase(std::string_view left, std::string_view right);

}  // namespace MovaroWinToolkit
