#pragma once

#include <string>

namespace testpeers {

// A path as a watch spells it in a listing's href: every byte but letters,
// digits, "/", "-", "_", "." and "~" as "%XY" (upper-case hex).
std::string percentEncoded(const std::string& path);

// A request target or href read back: each "%XY" of two hex digits is its
// byte; any other "%" stays as it is.
std::string percentDecoded(const std::string& text);

}  // namespace testpeers
