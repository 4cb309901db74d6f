/*
 * Carries a device record between its JSON text and the fields of Data, and describes it for the
 * log with the length of psk in place of its characters. toJson and fromJson share the key names
 * below, so a renamed key makes text written earlier lose that field when read. Empty fields are
 * left out when writing and come back empty.
 */
#include "site/TrackerInfo.h"

#include "site/JsonHelpers.h"

namespace Site {

const std::string TrackerInfo::VersionKey = "version";
const std::string TrackerInfo::DeviceIdKey = "deviceId";
const std::string TrackerInfo::WireIdKey = "wireId";
const std::string TrackerInfo::IpAddressKey = "ipAddress";
const std::string TrackerInfo::SsidKey = "ssid";
const std::string TrackerInfo::PskKey = "psk";
const std::string TrackerInfo::FeaturesKey = "features";
const std::string TrackerInfo::MusicFeature = "MUSIC";

std::string TrackerInfo::toJson() const {
    // Starts as JSON null and turns into an object when the first value is stored, which is why a
    // record without fields is written as null.
    Json::Value root;
    auto put = [&root](const std::string& key, const std::string& value) {
        if (!value.empty())
            root[key] = value;
    };
    put(VersionKey, data.version);
    put(DeviceIdKey, data.deviceId);
    put(WireIdKey, data.wireId);
    put(IpAddressKey, data.ipAddress);
    put(SsidKey, data.ssid);
    put(PskKey, data.psk);
    if (!data.features.empty()) {
        // The assignment yields the array inside root, so the appends below reach the output and
        // not a copy.
        Json::Value& features = root[FeaturesKey] = Json::Value(Json::arrayValue);
        for (const std::string& feature : data.features)
            features.append(feature);
    }
    return MV::JsonHelpers::writeCompact(root);
}

void TrackerInfo::fromJson(const std::string& text) {
    // Cleared before parsing, so text that is not a JSON object, null included, leaves an empty
    // record and not the previous one.
    data = Data();
    Json::Value root;
    if (!MV::JsonHelpers::parse(text, root) || !root.isObject())
        return;
    data.version = MV::JsonHelpers::getString(root, VersionKey);
    data.deviceId = MV::JsonHelpers::getString(root, DeviceIdKey);
    data.wireId = MV::JsonHelpers::getString(root, WireIdKey);
    data.ipAddress = MV::JsonHelpers::getString(root, IpAddressKey);
    data.ssid = MV::JsonHelpers::getString(root, SsidKey);
    data.psk = MV::JsonHelpers::getString(root, PskKey);
    const Json::Value features = MV::JsonHelpers::getArray(root, FeaturesKey);
    for (Json::ArrayIndex i = 0; i < features.size(); ++i) {
        std::string feature = MV::JsonHelpers::getString(features, i);
        // The set sorts and drops duplicates: "b", "a", "b" is kept as "a", "b".
        if (!feature.empty())
            data.features.insert(std::move(feature));
    }
}

bool TrackerInfo::hasMusicFeature() const {
    return !data.version.empty() && data.features.count(MusicFeature) > 0;
}

}  // namespace Site

std::string describeTrackerInfo(const Site::TrackerInfo& info) {
    const Site::TrackerInfo::Data& data = info.data;
    // No character of the key: even a part of it narrows the search for the rest.
    const std::string psk =
        data.psk.empty() ? "<not set>" : "<set, " + std::to_string(data.psk.size()) + " chars>";
    return "version=" + data.version + ", deviceId=" + data.deviceId + ", wireId=" + data.wireId +
           ", ip=" + data.ipAddress + ", ssid=" + data.ssid + ", psk=" + psk;
}
