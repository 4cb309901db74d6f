#pragma once

#include <string>

// Text helpers of the web API client, also used by the web views for the
// addresses they log and the arguments of in-page music commands.

// JSON text re-indented for a log line (three spaces per level, " : "
// between a name and its value); any other text unchanged.
std::string formatJsonForLog(const std::string& text);

// Percent-encodes every byte except ASCII letters, digits and ~ ! * ( ) ',
// with lower-case hexadecimal digits.
std::string urlEncode(const std::string& text);

// "%" and two characters become one byte, "+" a space. A "%" with fewer than
// two characters after it is copied as it is.
std::string urlDecode(const std::string& text);

namespace MV {

// Replaces every form field whose name begins with "pass" (in any case), at
// the start of the text or after "&" or "?", together with the "&" around it,
// by "&<!-- password omitted from log -->&". The value runs to the next "&"
// whatever characters it holds. The result is cut as boundForLog cuts.
std::string hidePasswordsInLog(const std::string& text);

// The text as a log line shows it: its first 64 KiB, and when there is more,
// "... [N more bytes not logged]".
std::string boundForLog(const std::string& text);

// Replaces each line that assigns a quoted run of letters and digits to a
// name "psk" with "=" by the same leading tabs and
// "<!-- psk omitted from log -->".
std::string hidePskInLog(const std::string& text);

// Masks the values of the web API's secrets: in JSON text the members
// access_token, refresh_token, accessToken, refreshToken, key and psk at any
// depth (the result is compact JSON); in any other text the form fields
// access_token and refresh_token.
std::string hideSecretsInLog(const std::string& text);

}  // namespace MV
