#pragma once

#include <string>

namespace Json {
class Value;
}

// The masks of the secrets in the texts the program logs: passwords and tokens
// in form bodies and addresses, pre-shared keys in settings text, and the
// members of JSON that hold keys or tokens. The masks of an HTTP exchange's
// cookies and headers are HttpLogMask's.
namespace MV {

// Replaces every form field whose name begins with "pass" (in any case), at
// the start of the text or after "&" or "?", together with the "&" around it,
// by "&<!-- password omitted from log -->&". The value runs to the next "&"
// whatever characters it holds. The result is cut as boundForLog cuts.
std::string hidePasswordsInLog(const std::string& text);

// An address as a log line may show it: besides the fields
// hidePasswordsInLog finds, the value of every field whose name begins with
// "pass" wherever it stands, since a page may put any separator before it
// ("/", "#", ";"); the value runs to the next "&" or "#".
std::string hidePasswordsAnywhereInLog(const std::string& url);

// The text as a log line shows it: the whole text when it has at most 64 KiB,
// otherwise its first bytes and "... [N more bytes not logged]", 64 KiB in
// all (BoundedLogText); a text already cut stays as it is.
std::string boundForLog(const std::string& text);

// Replaces each line that assigns a quoted run of letters and digits to a
// name "psk" with "=" by the same leading tabs and
// "<!-- psk omitted from log -->". One pass over the text.
std::string hidePskInLog(const std::string& text);

// The values of the form fields access_token and refresh_token (in any case)
// become "<!-- secret omitted from log -->".
std::string hideSecretFieldsInLog(const std::string& text);

// The members access_token, refresh_token, accessToken, refreshToken, key and
// psk (in any case) at any depth become "<!-- secret omitted from log -->".
void hideSecretMembers(Json::Value& value);

}  // namespace MV
