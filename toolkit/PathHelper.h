#pragma once

#include <string>

namespace MovaroWinToolkit {

// Path and URL helpers with the semantics of the Windows shell's path
// functions, in UTF-8. Paths may use "\\" or "/" (playlists come from
// Windows); a separator the helpers insert is "/". A path is limited to 259
// UTF-16 units (MAX_PATH with its terminator) and a URL for UrlUnescape to 2083.
namespace PathHelper {

constexpr std::size_t MaxPath = 260;
constexpr std::size_t MaxUrlLength = 2084;

// The path without its last element ("C:\\a\\b.mp3" gives "C:\\a", "/a" gives
// "/", "name" gives ""); the input unchanged when it is too long.
std::string RemoveFileSpec(const std::string& path);
// The last element, without one trailing "/" ("music/folder/" gives "folder");
// empty for an empty path.
std::string StripPath(const std::string& path);
// The relative location resolved against the base, which is taken as a folder
// (a separator is added when it has none): RFC 3986 resolution, with spaces,
// other unsafe characters and "%" percent-escaped. Empty when an input or the
// result is too long, or the base is empty.
std::string CombineUrl(const std::string& base, const std::string& relative);
// The path joined with more, one separator between them; empty when the
// result is too long.
std::string AppendPath(const std::string& path, const std::string& more);
// The path without the extension of its last element; the input unchanged
// when it is too long.
std::string RemoveExtension(const std::string& path);
// The extension without its dot; empty when there is none or the name ends
// with the dot.
std::string GetExtension(const std::string& path);
// Every "%" followed by two hexadecimal digits becomes the one character of
// that code (U+0000 to U+00FF), so a percent-encoded UTF-8 sequence becomes
// several Latin-1 characters, as UrlUnescapeW without flags gives them. Empty
// when the URL or the result is too long.
std::string UrlUnescape(const std::string& url);

}  // namespace PathHelper
}  // namespace MovaroWinToolkit
