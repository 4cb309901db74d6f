#pragma once

#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "toolkit/IStream.h"
#include "toolkit/PathHelper.h"
#include "toolkit/TextConversion.h"

// Small stateless helpers every part of the program calls. A helper that
// cannot do its work returns its empty value (empty text, false); none throws
// and none logs.
namespace MovaroWinToolkit {

// The pieces between the matches of delimiter, empty pieces kept: one more
// piece than matches, so "" gives one empty piece and a trailing delimiter an
// empty last piece. An empty delimiter gives the whole text.
std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter);
// The same with any one of the characters as delimiter; no characters give
// the whole text.
std::vector<std::string> SplitByAnyOf(const std::string& text, const std::string& characters);

// The file's bytes; empty when it cannot be opened or read.
std::string ReadFileToString(const std::string& path);

// The text of the thread's last error (platform::lastError()) with the line
// break Windows ends its texts with; empty for a code without text.
std::string GetLastErrorText();

// A new random GUID: 36 characters, lower-case hexadecimal, 8-4-4-4-12.
std::string CreateGuidString();

// The two-line text the crash store keeps with a dump:
// "ExceptionCode=0x%X, ExceptionAddress=0x%X\r\nat ExceptionCode=0x%X.ExceptionAddress=0x%X(Unknown:0)"
// with the signal number and the faulting address; without a record
// "Unknown\r\nat Unknown.Unknown(Unknown:0)".
std::string FormatExceptionRecord(const siginfo_t* info);

// Protection bound to the user (platform::Protect), kept as Base64 text.
// On failure the result is left as it was.
bool ProtectString(std::string& result, const std::string& text);
bool UnprotectString(std::string& result, const std::string& text);

// The MD5 digest of a file's bytes as 32 upper-case hexadecimal digits, read in
// 4096-byte blocks. Empty for an empty path; a file that cannot be opened
// gives the digest of no data.
std::string Md5OfFile(const std::string& path);
// The same over a stream from its start; empty for a null stream. The stream
// is left at its end.
std::string Md5OfStream(IStream* stream);
// Each of the 16 bytes as "%02X".
std::string Md5DigestToHex(const unsigned char digest[16]);

// Base64 with the standard alphabet and "=" padding, no line breaks.
std::string Base64Encode(const void* bytes, std::size_t length);
// Decodes up to the first "=", the first character outside the alphabet (a
// line break included) or the end; a last group of 2 or 3 characters gives 1
// or 2 bytes, a single leftover character nothing.
std::string Base64Decode(const std::string& text);

// Each "%" followed by two hexadecimal digits becomes that one byte; anything
// else is kept. Escaped UTF-8 therefore comes back as UTF-8.
std::string PercentDecodeBytes(const std::string& text);

// The printf-style format rendered with its arguments; empty when the format
// gives nothing.
std::string FormatText(const char* format, va_list arguments);

}  // namespace MovaroWinToolkit
