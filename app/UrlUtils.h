#pragma once

#include <string>

// The query helpers of the main window's page addresses. Parameters are
// added as given, so a caller passes a value that is already fit for a URL
// (percentEncode makes one of any text).
class UrlUtils {
public:
    // True when name + "=" occurs anywhere after the last "?" (plain,
    // case-sensitive search); false without a "?".
    static bool hasQueryParameter(const std::string& url, const std::string& name);
    // Appends "&" when the URL holds a "?", otherwise drops one trailing "/"
    // and appends "?"; then name, "=" and the value.
    static std::string addQueryParameter(const std::string& url, const std::string& name, const std::string& value);
    // The value of the first piece after the last "?" that begins with
    // name + "=" (the name compared ignoring case); empty when none.
    static std::string getQueryParameter(const std::string& url, const std::string& name);
    // Every byte but the unreserved characters of RFC 3986 as "%XX", so that
    // a value cannot add parameters or a fragment to the URL.
    static std::string percentEncode(const std::string& value);
};
