#pragma once

#include <string>

namespace MovaroWinToolkit {

// What of a request's cookies and a response's headers may go to the log:
// the names, never the values that carry sessions or credentials.
class HttpLogMask {
public:
    // "a=1; b=2" becomes "a=***; b=***"; a value without a name becomes "***".
    static std::string cookie(const std::string& cookie);
    // The values of Set-Cookie, Cookie, Authorization and Proxy-Authorization
    // lines become "***"; other lines are kept as they are.
    static std::string headers(const std::string& headers);
};

}  // namespace MovaroWinToolkit
