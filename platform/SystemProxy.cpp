/*
 * Turns the proxy environment variables into one Snapshot. query() reads each variable, has
 * serverFromUrl() reduce the addresses to host and port, and joins them into the server string;
 * no_proxy takes its own path through bypassFromNoProxy(). A blank variable counts as not set,
 * whereas one malformed address makes the whole query empty, so a caller can tell "no proxy" from
 * "cannot be understood". No state is kept, and each query reads the environment again.
 */
#include "platform/SystemProxy.h"

#include "platform/Environment.h"

#include <cctype>
#include <vector>

namespace platform {
namespace {

// The lower-case name wins, as in most tools. HTTP_PROXY in capitals is not
// read: a CGI-style environment puts the client's "Proxy:" header there.
std::string proxyVariable(const char* lower, const char* upper) {
    // A lower-case variable that is set but empty does not hide the upper-case one. A null upper
    // name means that there is no second place to look.
    std::string value = environmentVariable(lower);
    if (value.empty() && upper)
        value = environmentVariable(upper);
    return value;
}

std::string trim(const std::string& text) {
    std::string::size_type first = 0;
    std::string::size_type last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

bool isHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool isBracketedAddress(const std::string& host) {
    // At least one character must stand between the brackets, so "[]" is refused.
    if (host.size() < 3 || host.front() != '[' || host.back() != ']')
        return false;
    // Only the character set is checked, not the form of the address: "[::1]" passes, and so would
    // "[1:2]".
    for (std::string::size_type i = 1; i + 1 < host.size(); ++i) {
        char c = host[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
            return false;
    }
    return true;
}

bool isPort(const std::string& text) {
    // Five digits at most keep std::stoul() below from overflowing and throwing; the value test
    // then refuses 65536 to 99999. A port of 0 is accepted.
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return std::stoul(text) <= 65535;
}

std::vector<std::string> splitAnyOf(const std::string& text, const char* delimiters) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    // The bound is inclusive so that the piece after a final delimiter, and the single piece of an
    // empty text, are still added. The last piece sets start to size + 1, which ends the loop.
    while (start <= text.size()) {
        std::string::size_type end = text.find_first_of(delimiters, start);
        if (end == std::string::npos)
            end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string bypassFromNoProxy(const std::string& noProxy) {
    std::string list;
    // Entries may be parted by commas, blanks or both: "localhost, .example.org" splits into
    // "localhost", an empty piece and ".example.org", and becomes "localhost;*.example.org".
    for (const std::string& entry : splitAnyOf(noProxy, ", \t")) {
        if (entry.empty())
            continue;
        if (!list.empty())
            list += ';';
        list += entry.front() == '.' ? "*" + entry : entry;
    }
    return list;
}

}  // namespace

std::optional<std::string> SystemProxy::serverFromUrl(const std::string& text) {
    std::string rest = trim(text);
    std::string::size_type schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos) {
        std::string scheme = rest.substr(0, schemeEnd);
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme != "http")
            return std::nullopt;
        rest = rest.substr(schemeEnd + 3);
    }
    std::string::size_type slash = rest.find('/');
    if (slash != std::string::npos)
        rest = rest.substr(0, slash);
    // The last "@" ends the credentials, so a password that contains one itself is still removed
    // whole.
    std::string::size_type at = rest.rfind('@');
    if (at != std::string::npos)
        rest = rest.substr(at + 1);

    std::string host;
    std::string afterHost;
    // An IPv6 address has colons of its own, so its brackets, not the first colon, mark where the
    // host ends.
    if (!rest.empty() && rest.front() == '[') {
        std::string::size_type close = rest.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        host = rest.substr(0, close + 1);
        afterHost = rest.substr(close + 1);
        if (!isBracketedAddress(host))
            return std::nullopt;
    } else {
        std::string::size_type colon = rest.find(':');
        // Without a colon the count is npos, and substr() takes the whole rest as the host.
        host = rest.substr(0, colon);
        afterHost = colon == std::string::npos ? std::string() : rest.substr(colon);
        if (host.empty())
            return std::nullopt;
        for (char c : host) {
            if (!isHostCharacter(c))
                return std::nullopt;
        }
    }
    if (afterHost.empty())
        return host;
    // A colon with nothing after it is refused, as isPort() rejects empty text. An IPv6 address
    // without brackets fails too: "fe80::1" splits into "fe80" and "::1", and ":1" is no port.
    if (afterHost.front() != ':' || !isPort(afterHost.substr(1)))
        return std::nullopt;
    return host + afterHost;
}

std::optional<SystemProxy::Snapshot> SystemProxy::query() {
    const std::string httpVariable = proxyVariable("http_proxy", nullptr);
    const std::string httpsVariable = proxyVariable("https_proxy", "HTTPS_PROXY");
    std::optional<std::string> httpServer;
    std::optional<std::string> httpsServer;
    // Tested after trimming, so a variable of blanks alone means no proxy rather than a malformed
    // one.
    if (!trim(httpVariable).empty()) {
        httpServer = serverFromUrl(httpVariable);
        if (!httpServer)
            return std::nullopt;
    }
    if (!trim(httpsVariable).empty()) {
        httpsServer = serverFromUrl(httpsVariable);
        if (!httpsServer)
            return std::nullopt;
    }

    Snapshot snapshot;
    // The comparison is made on the reduced forms, so two variables that differ only in
    // credentials or a trailing slash still give the short notation.
    if (httpServer && httpsServer && *httpServer == *httpsServer) {
        snapshot.proxyServer = *httpServer;
    } else {
        if (httpServer)
            snapshot.proxyServer = "http=" + *httpServer;
        if (httpsServer)
            snapshot.proxyServer += (snapshot.proxyServer.empty() ? "https=" : ";https=") + *httpsServer;
    }
    if (!snapshot.proxyServer.empty())
        snapshot.flags = kDirect | kProxy;
    // The bypass list is filled even when no proxy is set; flags alone tell whether one is in use.
    snapshot.bypassList = bypassFromNoProxy(proxyVariable("no_proxy", "NO_PROXY"));
    return snapshot;
}

}  // namespace platform
