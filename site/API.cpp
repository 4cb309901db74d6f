#include "site/API.h"

#include "site/AuthenticationManager.h"
#include "site/JsonHelpers.h"
#include "toolkit/CryptoHelper.h"

#include <boost/format.hpp>

#include <cstdio>

namespace Site {

struct API::Reply {
    std::optional<int> error;
    Json::Value root;
};

namespace {

template <typename T>
Result<T> failed(int code) {
    return Result<T>::fromError(code);
}

// The storage parser's part for one service; false when the element has no id.
bool readServiceStorage(const Json::Value& element, const std::string& idKey, ServiceStorage& service) {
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
    storage.storageVersion = MV::JsonHelpers::getString(root, "storageVersion");
    if (storage.storageVersion.empty())
        return false;
    storage.totalBytes = MV::JsonHelpers::getUInt64(root, "totalBytes");
    return true;
}

Result<DeviceStorage> parseStorage(const Json::Value& root) {
    DeviceStorage storage;
    if (!readStorageHeader(root, storage))
        return failed<DeviceStorage>(UnexpectedReply);
    const Json::Value services = MV::JsonHelpers::getArray(root, "services");
    for (Json::ArrayIndex i = 0; i < services.size(); ++i) {
        ServiceStorage service;
        if (readServiceStorage(MV::JsonHelpers::getObject(services, i), "serviceId", service))
            storage.services.push_back(service);
    }
    return Result<DeviceStorage>::fromValue(storage);
}

Result<DeviceServices> parseServices(const Json::Value& root) {
    DeviceServices storage;
    if (!readStorageHeader(root, storage))
        return failed<DeviceServices>(UnexpectedReply);
    const Json::Value services = MV::JsonHelpers::getArray(root, "services");
    for (Json::ArrayIndex i = 0; i < services.size(); ++i) {
        const Json::Value element = MV::JsonHelpers::getObject(services, i);
        ServiceInfo service;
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

std::string toHex(const std::string& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

}  // namespace

API::API(int environment, std::shared_ptr<RequestHandler> handler,
         std::shared_ptr<AuthenticationManager> authenticationManager)
    : environment_(environment),
      handler_(std::move(handler)),
      authenticationManager_(std::move(authenticationManager)) {}

std::shared_ptr<API> API::create(int environment, std::shared_ptr<RequestHandler> handler,
                                 std::shared_ptr<AuthenticationManager> authenticationManager) {
    return std::make_shared<API>(environment, std::move(handler), std::move(authenticationManager));
}

API::Reply API::send(Request request, const CancellationCheck& check) {
    Reply reply;
    if (!authenticationManager_) {
        reply.error = Unauthorized;
        return reply;
    }
    const MVHTTPResult result = authenticationManager_->performAuthorized(std::move(request), handler_, check);
    if (result.error || !result.response) {
        reply.error = result.error.value_or(NotCarriedOut);
        return reply;
    }
    const unsigned status = result.response->status;
    const std::string body(result.response->body.begin(), result.response->body.end());
    const bool parsed = MV::JsonHelpers::parse(body, reply.root);
    if (status >= 200 && status <= 299) {
        if (!parsed)
            reply.error = UnexpectedReply;
    } else if (status == 401) {
        reply.error = Unauthorized;
    } else if (status == 400) {
        const Json::Value error = MV::JsonHelpers::getObject(reply.root, "error");
        const bool code1011 = parsed && !error.empty() && MV::JsonHelpers::getInt(error, "errorCode") == 1011;
        reply.error = code1011 ? ErrorCode1011 : BadRequest;
    } else {
        reply.error = Refused;
    }
    return reply;
}

Result<UserInfo> API::getProfile(const CancellationCheck& check) {
    const Reply reply = send(Request(Request::Get, environment_, "/v1/me/profile.json"), check);
    if (reply.error)
        return failed<UserInfo>(*reply.error);
    const Json::Value user = MV::JsonHelpers::getObject(reply.root, "user");
    if (user.empty())
        return failed<UserInfo>(UnexpectedReply);
    return Result<UserInfo>::fromValue(
        UserInfo(MV::JsonHelpers::getString(user, "displayName"), MV::JsonHelpers::getString(user, "userKey")));
}

Result<std::vector<TrackerInfo>> API::getDevices(const CancellationCheck& check) {
    using Devices = std::vector<TrackerInfo>;
    const Reply reply = send(Request(Request::Get, environment_, "/v1/me/devices.json"), check);
    if (reply.error)
        return failed<Devices>(*reply.error);
    if (!reply.root.isArray())
        return failed<Devices>(UnexpectedReply);

    Devices devices;
    for (Json::ArrayIndex i = 0; i < reply.root.size(); ++i) {
        const Json::Value element = MV::JsonHelpers::getObject(reply.root, i);
        if (element.empty())
            continue;
        TrackerInfo device;
        TrackerInfo::Data& data = device.data;
        data.version = MV::JsonHelpers::getString(element, "deviceVersion");
        if (data.version.empty())
            continue;
        data.deviceId = MV::JsonHelpers::getString(element, "id");
        data.wireId = MV::JsonHelpers::getString(element, "wireId");
        data.ipAddress = MV::JsonHelpers::getString(element, "ipv4addr");
        data.ssid = MV::JsonHelpers::getString(element, "ssid");
        const Json::Value features = MV::JsonHelpers::getArray(element, "features");
        for (Json::ArrayIndex f = 0; f < features.size(); ++f) {
            std::string feature = MV::JsonHelpers::getString(features, f);
            if (!feature.empty())
                data.features.insert(std::move(feature));
        }
        if (device.hasMusicFeature()) {
            // The caller's check is meant for the list; the keys follow it
            // without one.
            const Result<std::string> key = getMusicKey(data.deviceId, CancellationCheck());
            if (key.error) {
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

Result<std::string> API::getMusicKey(const std::string& deviceId, const CancellationCheck& check) {
    const std::string path = (boost::format("/v1/me/devices/%s/keys.json?keyType=HJEBJAHP_LJBFD") % deviceId).str();
    const Reply reply = send(Request(Request::Get, environment_, path), check);
    if (reply.error)
        return failed<std::string>(*reply.error);
    const Json::Value data = MV::JsonHelpers::getObject(reply.root, "data");
    const Json::Value attributes = MV::JsonHelpers::getObject(data, "attributes");
    const Json::Value primaryKey = MV::JsonHelpers::getObject(attributes, "primaryKey");
    const std::string key = MV::JsonHelpers::getString(primaryKey, "key");
    if (key.empty())
        return failed<std::string>(UnexpectedReply);
    return Result<std::string>::fromValue(toHex(CryptoHelper::Base64Decode(key)));
}

Result<DeviceStorage> API::getStorage(const std::string& deviceId, const CancellationCheck& check) {
    const std::string path = (boost::format("/oxel/v1/-/devices/%s/storage") % deviceId).str();
    const Reply reply = send(Request(Request::Get, environment_, path), check);
    if (reply.error)
        return failed<DeviceStorage>(*reply.error);
    return parseStorage(reply.root);
}

Result<DeviceServices> API::getServices(const std::string& deviceId, const CancellationCheck& check) {
    const std::string path = (boost::format("/oxel/v1/-/devices/%s/services") % deviceId).str();
    const Reply reply = send(Request(Request::Get, environment_, path), check);
    if (reply.error)
        return failed<DeviceServices>(*reply.error);
    return parseServices(reply.root);
}

Result<DeviceStorage> API::putStorage(const std::string& deviceId, const ServiceStorage& reservation,
                                      const std::string& version, const CancellationCheck& check) {
    const std::string path =
        (boost::format("/oxel/v1/%s/devices/%s/storage") % reservation.serviceId % deviceId).str();
    Request request(Request::Post, environment_, path);
    Json::Value body(Json::objectValue);
    body["reservedBytes"] = Json::Value(static_cast<Json::UInt64>(reservation.allocatedBytes));
    body["numEntities"] = Json::Value(static_cast<Json::UInt>(static_cast<uint32_t>(reservation.numEntities)));
    body["version"] = version;
    const std::string text = MV::JsonHelpers::writeCompact(body);
    request.body.assign(text.begin(), text.end());
    const Reply reply = send(std::move(request), check);
    if (reply.error)
        return failed<DeviceStorage>(*reply.error);
    return parseStorage(reply.root);
}

}  // namespace Site
