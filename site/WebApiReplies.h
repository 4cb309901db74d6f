#pragma once

#include "site/Result.h"
#include "site/TrackerInfo.h"
#include "site/UserInfo.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Site {

// One service's share of a watch's storage.
struct ServiceStorage {
    std::string serviceId;
    std::string serviceName;
    uint64_t allocatedBytes = 0;
    int numEntities = 0;
};

// A service as the services reply describes it.
struct ServiceInfo : ServiceStorage {
    std::string appId;
    std::string logoUrl;
    std::string entityType;
    std::string storageBarColorCode;
    bool isActivated = false;
};

struct DeviceStorage {
    uint64_t totalBytes = 0;
    std::string storageVersion;
    std::vector<ServiceStorage> services;
};

struct DeviceServices {
    uint64_t totalBytes = 0;
    std::string storageVersion;
    std::vector<ServiceInfo> services;
};

// The readers of the web API's replies, each given the parsed body of a
// successful reply: a value, or error 5 (UnexpectedReply) when the body lacks
// what the value needs. Numbers that cannot be read as unsigned (negative,
// text, arrays, objects) read as 0.
namespace WebApiReplies {

Result<UserInfo> profile(const Json::Value& root);
// The devices with a version, in the reply's order. A music device's key
// comes from keyFor; a key error 0, 3 or 6 fails the whole list, any other
// leaves that device's key empty.
Result<std::vector<TrackerInfo>> devices(const Json::Value& root,
                                         const std::function<Result<std::string>(const std::string&)>& keyFor);
// The key as lower-case hexadecimal text.
Result<std::string> musicKey(const Json::Value& root);
Result<DeviceStorage> storage(const Json::Value& root);
Result<DeviceServices> services(const Json::Value& root);

}  // namespace WebApiReplies
}  // namespace Site
