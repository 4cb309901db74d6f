/*
 * Masks log text by walking it once, piece by piece, and building a copy in which secret values
 * become "***". Cookie text is split at ";" and header text at line feeds; the separators are
 * kept, so the masked text has the shape of the original.
 */
#include "toolkit/HttpLogMask.h"

#include <boost/algorithm/string/predicate.hpp>

namespace MovaroWinToolkit {

std::string HttpLogMask::cookie(const std::string& cookie) {
    std::string masked;
    std::string::size_type start = 0;
    while (start < cookie.size()) {
        std::string::size_type end = cookie.find(';', start);
        if (end == std::string::npos)
            end = cookie.size();
        const std::string piece = cookie.substr(start, end - start);
        const std::string::size_type equals = piece.find('=');
        if (equals != std::string::npos) {
            // Cut at the first "=", so a value that holds one itself is hidden whole: "a=x=y"
            // becomes "a=***".
            masked += piece.substr(0, equals + 1) + "***";
        } else {
            // A piece without a name is the value itself.
            const std::string::size_type text = piece.find_first_not_of(' ');
            // Leading spaces stay, so "sid; b=2" becomes "***; b=***"; a piece of spaces alone is
            // kept.
            masked += text == std::string::npos ? piece : piece.substr(0, text) + "***";
        }
        if (end < cookie.size())
            masked += ';';
        start = end + 1;
    }
    return masked;
}

std::string HttpLogMask::headers(const std::string& headers) {
    static const std::string secretNames[] = {"set-cookie:", "cookie:", "authorization:", "proxy-authorization:"};
    std::string masked;
    std::string::size_type start = 0;
    while (start < headers.size()) {
        std::string::size_type end = headers.find('\n', start);
        // The line feed belongs to its line, and a last line without one runs to the end of the
        // text.
        end = end == std::string::npos ? headers.size() : end + 1;
        std::string line = headers.substr(start, end - start);
        for (const std::string& name : secretNames) {
            if (boost::istarts_with(line, name)) {
                // The matched name ends in a colon, so this search finds a character even when the
                // value is empty. "Cookie: a=1\r\n" becomes "Cookie: ***\r\n", which hides the
                // cookie names too.
                const std::string::size_type lineEnd = line.find_last_not_of("\r\n");
                const std::string ending = line.substr(lineEnd + 1);
                line = line.substr(0, name.size()) + " ***" + ending;
                break;
            }
        }
        masked += line;
        start = end;
    }
    return masked;
}

}  // namespace MovaroWinToolkit
