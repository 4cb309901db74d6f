#pragma once

#include <string>

// Text helpers of the web API client, also used by the web views for the
// arguments of in-page music commands and by the music context for the
// sign-in form it sends.

// JSON text re-indented for a log line (three spaces per level, " : "
// between a name and its value) and cut as boundForLog cuts, formatted only as
// far as the line shows it; any other text unchanged.
std::string formatJsonForLog(const std::string& text);

// A web API reply's body as its log line shows it: secrets masked, JSON
// re-indented, lines that set a key masked, cut to 64 KiB.
std::string replyForLog(const std::string& body);

// Percent-encodes every byte except ASCII letters, digits and ~ ! * ( ) ',
// with lower-case hexadecimal digits.
std::string urlEncode(const std::string& text);

// "%" and two characters become one byte, "+" a space. A "%" with fewer than
// two characters after it is copied as it is.
std::string urlDecode(const std::string& text);

namespace MV {

// Masks the values of the web API's secrets: in JSON text the members
// access_token, refresh_token, accessToken, refreshToken, key and psk at any
// depth (the result is compact JSON); in any other text the form fields
// access_token and refresh_token.
std::string hideSecretsInLog(const std::string& text);

}  // namespace MV
