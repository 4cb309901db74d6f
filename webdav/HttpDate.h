#pragma once

#include <ctime>
#include <string>

namespace WebDav {

// Reads an RFC 1123 date as HTTP sends it ("Sun, 06 Nov 1994 08:49:37 GMT")
// into a broken-down UTC time. Any other form gives the all-zero time.
std::tm parseHttpDate(const std::string& text);

}  // namespace WebDav
