/*
 * Turns the parsed bodies of web API replies into the client's own types. Each reader first checks
 * the part its value cannot do without and answers UnexpectedReply when that is missing; optional
 * fields are simply read, and list elements without an id or version are skipped. The two storage
 * readers share the helper templates below, so their common fields are read by one rule. devices
 * is the only reader that calls back to its caller, to get the key of each music device.
 */
#include "site/WebApiReplies.h"

#include "site/ErrorCode.h"
#include "site/JsonHelpers.h"
#include "toolkit/CryptoHelper.h"
#include "toolkit/TextConversion.h"

#include <cstdio>

namespace Site {

namespace {

template <typename T>
Result<T> failed(int code) {
    return Result<T>::fromError(code);
}

// The storage parser's part for one service; false when the element has no id.
bool readServiceStorage(const Json::Value& element, const std::string& idKey, ServiceStorage& service) {
    // The key of the id differs between the two replies, "serviceId" for storage and "id" for
    // services, so the caller names it.
    service.serviceId = MV::JsonHelpers::getString(element, idKey);
    if (service.serviceId.empty())
        return false;
    service.serviceName = MV::JsonHelpers::getString(element, "serviceName");
    service.allocatedBytes = MV::JsonHelpers::getUInt64(element, "allocatedBytes");
    service.numEntities = static_cast<int>(MV::JsonHelpers::getUInt64(element, "numEntities"));
    return true;
}

// Reads totalBytes and storageVersion; false without a storage version.
template <typename Storage>
bool readStorageHeader(const Json::Value& root, Storage& storage) {
    // The version decides whether the reply is usable at all; a total that cannot be read only
    // becomes 0.
    storage.storageVersion = MV::JsonHelpers::getString(root, "storageVersion");
    if (storage.storageVersion.empty())
        return false;
    storage.totalBytes = MV::JsonHelpers::getUInt64(root, "totalBytes");
    return true;
}

// A user id or a network name is stored as JSON text, which holds only UTF-8:
// any other bytes would come back changed after a save and a load, so such a
// value is read as absent.
std::string utf8String(const Json::Value& container, const std::string& key) {
    std::string text = MV::JsonHelpers::getString(container, key);
    return MovaroWinToolkit::IsUtf8(text) ? text : std::string();
}

std::string toHex(const std::string& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Taken as unsigned char: a negative char would be widened to an int such as ffffff80 and lose
    // its last digits in the buffer.
    for (unsigned char byte : bytes) {
        // Two digits and the terminating zero.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

}  // namespace

namespace WebApiReplies {

Result<UserInfo> profile(const Json::Value& root) {
    // A missing user and an empty one look the same here, and both are refused.
    const Json::Value user = MV::JsonHelpers::getObject(root, "user");
    if (user.empty())
        return failed<UserInfo>(UnexpectedReply);
    // An absent display name or user key does not fail the reply; it gives an empty field. Only
    // the user key goes through the UTF-8 check.
    return Result<UserInfo>::fromValue(
        UserInfo(MV::JsonHelpers::getString(user, "displayName"), utf8String(user, "userKey")));
}

Result<std::vector<TrackerInfo>> devices(const Json::Value& root,
                                         const std::function<Result<std::string>(const std::string&)>& keyFor) {
    using Devices = std::vector<TrackerInfo>;
    // An empty array passes this check and gives an empty list, not an error.
    if (!root.isArray())
        return failed<Devices>(UnexpectedReply);

    Devices devices;
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        const Json::Value element = MV::JsonHelpers::getObject(root, i);
        if (element.empty())
            continue;
        TrackerInfo device;
        TrackerInfo::Data& data = device.data;
        data.version = MV::JsonHelpers::getString(element, "deviceVersion");
        // A record without a version stands for no device, so it is dropped before a key is
        // requested for it.
        if (data.version.empty())
            continue;
        data.deviceId = MV::JsonHelpers::getString(element, "id");
        data.wireId = MV::JsonHelpers::getString(element, "wireId");
        data.ipAddress = MV::JsonHelpers::getString(element, "ipv4addr");
        data.ssid = utf8String(element, "ssid");
        const Json::Value features = MV::JsonHelpers::getArray(element, "features");
        for (Json::ArrayIndex f = 0; f < features.size(); ++f) {
            std::string feature = MV::JsonHelpers::getString(features, f);
            if (!feature.empty())
                data.features.insert(std::move(feature));
        }
        // Needs version and features, so it must come after both are filled in. Other devices
        // cause no call to keyFor.
        if (device.hasMusicFeature()) {
            const Result<std::string> key = keyFor(data.deviceId);
            if (key.error) {
                // These three end the whole list, and the devices read so far are discarded. After
                // any other error the device stays in the list with an empty psk.
                if (*key.error == NotCarriedOut || *key.error == Unauthorized || *key.error == Cancelled)
                    return failed<Devices>(*key.error);
            } else {
                data.psk = *key.value;
            }
        }
        devices.push_back(device);
    }
    return Result<Devices>::fromValue(devices);
}

Result<std::string> musicKey(const Json::Value& root) {
    // The key sits at data.attributes.primaryKey.key. The levels are not checked one by one: a gap
    // at any of them ends in an empty key, which the single check below catches.
    const Json::Value data = MV::JsonHelpers::getObject(root, "data");
    const Json::Value attributes = MV::JsonHelpers::getObject(data, "attributes");
    const Json::Value primaryKey = MV::JsonHelpers::getObject(attributes, "primaryKey");
    const std::string key = MV::JsonHelpers::getString(primaryKey, "key");
    if (key.empty())
        return failed<std::string>(UnexpectedReply);
    // Base64 text becomes bytes and then two digits per byte: "AAECAw==" gives 00 01 02 03 and so
    // "00010203".
    return Result<std::string>::fromValue(toHex(CryptoHelper::Base64Decode(key)));
}

Result<DeviceStorage> storage(const Json::Value& root) {
    DeviceStorage storage;
    if (!readStorageHeader(root, storage))
        return failed<DeviceStorage>(UnexpectedReply);
    const Json::Value services = MV::JsonHelpers::getArray(root, "services");
    for (Json::ArrayIndex i = 0; i < services.size(); ++i) {
        ServiceStorage service;
        // An entry without an id is left out and the others are kept, so the list can be shorter
        // than the reply's array.
        if (readServiceStorage(MV::JsonHelpers::getObject(services, i), "serviceId", service))
            storage.services.push_back(service);
    }
    return Result<DeviceStorage>::fromValue(storage);
}

Result<DeviceServices> services(const Json::Value& root) {
    DeviceServices storage;
    if (!readStorageHeader(root, storage))
        return failed<DeviceServices>(UnexpectedReply);
    const Json::Value services = MV::JsonHelpers::getArray(root, "services");
    for (Json::ArrayIndex i = 0; i < services.size(); ++i) {
        const Json::Value element = MV::JsonHelpers::getObject(services, i);
        ServiceInfo service;
        // ServiceInfo extends ServiceStorage, so the shared helper fills the base part and the
        // lines below add what only this reply has.
        if (!readServiceStorage(element, "id", service))
            continue;
        service.appId = MV::JsonHelpers::getString(element, "appId");
        service.logoUrl = MV::JsonHelpers::getString(element, "logoUrl");
        service.entityType = MV::JsonHelpers::getString(element, "entityType");
        service.storageBarColorCode = MV::JsonHelpers::getString(element, "storageBarColorCode");
        service.isActivated = MV::JsonHelpers::getBool(element, "isActivated");
        storage.services.push_back(service);
    }
    return Result<DeviceServices>::fromValue(storage);
}

}  // namespace WebApiReplies
}  // namespace Site
