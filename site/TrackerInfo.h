#pragma once

#include "site/Serializable.h"

#include <set>
#include <string>

namespace Site {

// One watch as the web API describes it. The JSON text holds the TLS
// pre-shared key in clear and goes only to protected storage; logs get
// describeTrackerInfo.
class TrackerInfo : public Serializable {
public:
    // The fields, copied and assigned as one block.
    struct Data {
        // The device's model name; empty in a record that holds no device.
        std::string version;
        std::string deviceId;
        // Hexadecimal text.
        std::string wireId;
        // Dotted IPv4 text.
        std::string ipAddress;
        std::string ssid;
        // Lower-case hexadecimal text.
        std::string psk;
        std::set<std::string> features;
    };

    // Writes only the fields that are not empty; a record without any writes
    // the JSON null value.
    std::string toJson() const override;
    void fromJson(const std::string& text) override;

    // A device with a version whose features include "MUSIC".
    bool hasMusicFeature() const;

    Data data;

    static const std::string VersionKey;
    static const std::string DeviceIdKey;
    static const std::string WireIdKey;
    static const std::string IpAddressKey;
    static const std::string SsidKey;
    static const std::string PskKey;
    static const std::string FeaturesKey;
    static const std::string MusicFeature;
};

}  // namespace Site

// The log text of a watch record, the key masked by its length: up to 4
// characters not shown at all, up to 8 its last 4, longer its first and last 4.
std::string describeTrackerInfo(const Site::TrackerInfo& info);
