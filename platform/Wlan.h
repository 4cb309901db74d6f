#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The computer's wireless network interfaces, as the Wi-Fi client service of
// the designed platform lists them: those with a "wireless" folder under the
// network class folder of sysfs, and those named in /proc/net/wireless. A
// computer without any is a normal answer. The current network's name is asked
// of the driver through a socket that the open client holds.
class Wlan {
public:
    // Over /sys/class/net and /proc/net/wireless.
    Wlan();
    // Over another network class folder and wireless status file.
    Wlan(std::string classNetFolder, std::string wirelessStatusFile);
    ~Wlan();

    Wlan(const Wlan&) = delete;
    Wlan& operator=(const Wlan&) = delete;

    // Opens the client (nothing when it is open); false when it cannot be.
    bool open();
    void close();
    bool isOpen() const;

    // The names of the wireless interfaces, sorted; empty when the network
    // class folder cannot be read.
    std::optional<std::vector<std::string>> interfaces() const;

    // Whether the interface is up and carries a link; empty when its state
    // cannot be read.
    std::optional<bool> isConnected(const std::string& interfaceName) const;

    // The name (SSID bytes, at most 32) of the network the interface is
    // associated with, "" for none; empty when the client is not open or the
    // driver does not answer.
    std::optional<std::string> currentNetworkName(const std::string& interfaceName) const;

private:
    std::string classNetFolder_;
    std::string wirelessStatusFile_;
    int socket_ = -1;
};

}  // namespace platform
