/*
 * Builds the base URL a tracker record leads to; a record without a version or address gives an
 * empty string, which the caller tests for.
 */
#include "music/device/DeviceUrl.h"

namespace Music {

std::string deviceBaseUrl(const std::string& host, bool secure) {
    return std::string(secure ? "https" : "http") + "://" + host + ":" + (secure ? "443" : "8080");
}

std::string deviceUrlForTracker(const Site::TrackerInfo& record, bool secure) {
    if (record.data.version.empty() || record.data.ipAddress.empty())
        return std::string();
    return deviceBaseUrl(record.data.ipAddress, secure);
}

}  // namespace Music
