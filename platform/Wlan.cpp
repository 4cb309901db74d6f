/*
 * Finds wireless interfaces and their link state by reading files, and asks the driver for the
 * network name by ioctl. Only that last query needs open() first; the other two read their files
 * afresh on each call. The one datagram socket is just a handle for the ioctl and carries no
 * traffic here; the destructor closes it.
 */
#include "platform/Wlan.h"

#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

namespace platform {

namespace {

bool isBlankOrControl(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7F;
}

// The text without spaces and control characters at either end.
std::string trimmed(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), isBlankOrControl);
    // The backward search stops at first, so a text of blanks alone gives an empty range.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), isBlankOrControl);
    return std::string(first, last.base());
}

}  // namespace

Wlan::Wlan() : Wlan("/sys/class/net", "/proc/net/wireless") {}

Wlan::Wlan(std::string classNetFolder, std::string wirelessStatusFile)
    : classNetFolder_(std::move(classNetFolder)), wirelessStatusFile_(std::move(wirelessStatusFile)) {}

Wlan::~Wlan() {
    close();
}

bool Wlan::open() {
    if (socket_ < 0)
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return socket_ >= 0;
}

void Wlan::close() {
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

bool Wlan::isOpen() const {
    return socket_ >= 0;
}

std::optional<std::vector<std::string>> Wlan::interfaces() const {
    namespace fs = std::filesystem;
    // An interface may be found in both places; the set keeps one of each name and gives the
    // sorted order.
    std::set<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(classNetFolder_, error);
    if (error)
        return std::nullopt;
    for (const fs::directory_entry& entry : entries) {
        std::error_code ignored;
        if (fs::is_directory(entry.path() / "wireless", ignored))
            names.insert(entry.path().filename().string());
    }
    // Two heading lines, then one "name: status ..." line per interface.
    std::ifstream status(wirelessStatusFile_);
    std::string line;
    // A status file that cannot be opened gives no lines, and the names found so far stand.
    for (int number = 0; std::getline(status, line); ++number) {
        const size_t colon = line.find(':');
        if (number < 2 || colon == std::string::npos)
            continue;
        // No interface name holds a space or a control character.
        const std::string name = trimmed(line.substr(0, colon));
        if (!name.empty() && std::none_of(name.begin(), name.end(), isBlankOrControl))
            names.insert(name);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::optional<bool> Wlan::isConnected(const std::string& interfaceName) const {
    // The name becomes part of a path, so one that could lead out of the class folder is turned
    // away.
    if (interfaceName.empty() || interfaceName.find('/') != std::string::npos || interfaceName == "..")
        return std::nullopt;
    std::ifstream in(classNetFolder_ + "/" + interfaceName + "/operstate");
    std::string state;
    if (!std::getline(in, state))
        return std::nullopt;
    return trimmed(state) == "up";
}

std::optional<std::string> Wlan::currentNetworkName(const std::string& interfaceName) const {
    // The request holds IFNAMSIZ bytes including the terminating 0; a longer name would be cut and
    // could match another interface.
    if (socket_ < 0 || interfaceName.size() >= IFNAMSIZ)
        return std::nullopt;
    char essid[IW_ESSID_MAX_SIZE + 1] = {};
    iwreq request = {};
    std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
    request.u.essid.pointer = essid;
    request.u.essid.length = IW_ESSID_MAX_SIZE;
    if (::ioctl(socket_, SIOCGIWESSID, &request) != 0)
        return std::nullopt;
    // The driver writes the length back. It is capped to the buffer, and the bytes are taken by
    // count because an SSID may contain zeros.
    return std::string(essid, std::min<size_t>(request.u.essid.length, IW_ESSID_MAX_SIZE));
}

}  // namespace platform
