/*
 * Plays the web service in memory: requests are matched by kind and path, counted per endpoint and
 * answered from a list of services with a version number. A put must name the current version, and
 * each accepted put raises it, so a client has to work from the latest storage reply. Tests script
 * the answers through the setters and read back counts and bodies, all under one mutex.
 */
#include "tests/music/sync/FakeWebApi.h"

#include "site/AuthenticationManager.h"
#include "site/JsonHelpers.h"
#include "site/OAuth.h"

#include <regex>

namespace devicetest {
namespace {

// The response is filled for error statuses too, so a 400 or 404 reaches the client as an answer,
// not as a failed connection.
MVHTTPResult reply(uint16_t status, const std::string& body) {
    MVHTTPResult result;
    result.response = MVHTTPResult::Response{status, std::vector<char>(body.begin(), body.end())};
    return result;
}

}  // namespace

// The caller keeps its own pointer to the handler and can script and count while the API uses it.
std::shared_ptr<Site::API> FakeWebApi::makeApi(const std::shared_ptr<FakeWebApi>& handler) {
    auto authentication = std::make_shared<Site::AuthenticationManager>(Site::OAuth("access", "refresh"));
    return Site::API::create(0, handler, authentication);
}

// The lock is held until the reply is built. The helpers called from here must not lock again, as
// std::mutex is not recursive.
MVHTTPResult FakeWebApi::perform(const Site::Request& request, const Site::CancellationCheck&) {
    std::lock_guard<std::mutex> lock(mutex_);
    static const std::regex storage(R"(/oxel/v1/-/devices/[^/]+/storage)");
    static const std::regex services(R"(/oxel/v1/-/devices/[^/]+/services)");
    static const std::regex put(R"(/oxel/v1/([^/]+)/devices/[^/]+/storage)");
    std::smatch match;
    if (request.path == "/v1/me/devices.json") {
        ++counts_["devices"];
        return reply(200, devicesBody_);
    }
    if (request.kind == Site::Request::Get && std::regex_match(request.path, storage)) {
        ++counts_["storage"];
        return reply(200, storageBody(false));
    }
    if (request.kind == Site::Request::Get && std::regex_match(request.path, services)) {
        ++counts_["services"];
        return reply(200, storageBody(true));
    }
    // The put pattern also matches "-" as the service, so only the kind keeps a Get and a Post on
    // the same path apart.
    if (request.kind == Site::Request::Post && std::regex_match(request.path, match, put)) {
        ++counts_["put"];
        return answerPut(match[1], std::string(request.body.begin(), request.body.end()));
    }
    return reply(404, "{}");
}

// Refused puts are recorded too. With version 5 and one change pending, a put naming 5 finds 6 and
// gets 400; a retry naming 6 passes and leaves 7.
MVHTTPResult FakeWebApi::answerPut(const std::string& serviceId, const std::string& body) {
    putBodies_.push_back(body);
    if (versionChanges_ > 0) {
        --versionChanges_;
        ++version_;
    }
    Json::Value root;
    MV::JsonHelpers::parse(body, root);
    if (root["version"].asString() != std::to_string(version_))
        return reply(400, R"({"error":{"errorCode":1,"message":"stale version"}})");
    // Checked after the version, so a stale put gets the version error even when there is no
    // space.
    if (noSpace_)
        return reply(400, R"({"error":{"errorCode":1011,"message":"no space"}})");
    for (Service& service : services_) {
        if (service.id == serviceId) {
            service.bytes = root["reservedBytes"].asUInt64();
            service.count = root["numEntities"].asInt();
        }
    }
    // Raised before the reply is written, so the reply carries the version the next put has to
    // name.
    ++version_;
    return reply(200, storageBody(false));
}

std::string FakeWebApi::storageBody(bool withDetails) const {
    Json::Value root(Json::objectValue);
    root["totalBytes"] = Json::Value(static_cast<Json::UInt64>(totalBytes_));
    root["storageVersion"] = std::to_string(version_);
    Json::Value list(Json::arrayValue);
    for (const Service& service : services_) {
        Json::Value element(Json::objectValue);
        // The two endpoints name the same id differently.
        element[withDetails ? "id" : "serviceId"] = service.id;
        element["serviceName"] = service.name;
        element["allocatedBytes"] = Json::Value(static_cast<Json::UInt64>(service.bytes));
        element["numEntities"] = service.count;
        if (withDetails)
            element["storageBarColorCode"] = "#00B0B9";
        list.append(element);
    }
    root["services"] = list;
    return MV::JsonHelpers::writeCompact(root);
}

void FakeWebApi::setServices(std::vector<Service> services) {
    std::lock_guard<std::mutex> lock(mutex_);
    services_ = std::move(services);
    // Makes puts based on an earlier storage reply stale.
    ++version_;
}

void FakeWebApi::setDevicesBody(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    devicesBody_ = body;
}

void FakeWebApi::setNoSpace(bool noSpace) {
    std::lock_guard<std::mutex> lock(mutex_);
    noSpace_ = noSpace;
}

void FakeWebApi::changeVersionBeforePuts(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    versionChanges_ = count;
}

void FakeWebApi::bumpVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++version_;
}

int FakeWebApi::count(const std::string& endpoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = counts_.find(endpoint);
    // An endpoint that was never called counts as 0.
    return found == counts_.end() ? 0 : found->second;
}

std::vector<std::string> FakeWebApi::putBodies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return putBodies_;
}

}  // namespace devicetest
