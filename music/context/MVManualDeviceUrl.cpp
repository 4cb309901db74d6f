/*
 * Splits the typed address at its first colon and decides from the two halves whether it is a host
 * with a port, a full URL or a bare host.
 */
#include "music/context/MVManualDeviceUrl.h"

#include "music/device/DeviceUrl.h"

#include <algorithm>
#include <cctype>

namespace {

bool isDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool isScheme(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front())))
        return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace

std::string manualDeviceUrl(const std::string& address, bool useTls) {
    if (address.empty())
        return std::string();
    const std::string::size_type colon = address.find(':');
    if (colon != std::string::npos) {
        const std::string before = address.substr(0, colon);
        const std::string rest = address.substr(colon + 1);
        if (!before.empty() && isDigits(rest))
            return std::string(useTls ? "https" : "http") + "://" + address;
        if (isScheme(before) && !rest.empty())
            return address;
    }
    return Music::deviceBaseUrl(address, useTls);
}
