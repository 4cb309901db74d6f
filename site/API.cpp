/*
 * Turns each web API call into a signed HTTP request and its JSON reply into a typed result. Every
 * public call builds a path, passes it through send, and gives up with send's error code or lets
 * WebApiReplies read the parsed body. Signing, token refresh and queueing happen in the
 * authentication manager, so this code keeps no state between calls.
 */
#include "site/API.h"

#include "site/AuthenticationManager.h"
#include "site/JsonHelpers.h"

#include <boost/format.hpp>


namespace Site {

// Either error is set, or root holds the parsed body of a successful reply. Callers test error
// first, since root can also hold the body of a refused request.
struct API::Reply {
    std::optional<int> error;
    Json::Value root;
};

namespace {

template <typename T>
Result<T> failed(int code) {
    return Result<T>::fromError(code);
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

// Reduces transport errors, HTTP status and body to one error code, so that callers need to look
// only at the reply's content. The request is taken by value because the manager adds the
// authorization header to it.
API::Reply API::send(Request request, const CancellationCheck& check) {
    Reply reply;
    if (!authenticationManager_) {
        reply.error = Unauthorized;
        return reply;
    }
    const MVHTTPResult result = authenticationManager_->performAuthorized(std::move(request), handler_, check);
    // A result with neither an error nor a response counts as not carried out, so the response can
    // be dereferenced below.
    if (result.error || !result.response) {
        reply.error = result.error.value_or(NotCarriedOut);
        return reply;
    }
    const unsigned status = result.response->status;
    const std::string body(result.response->body.begin(), result.response->body.end());
    // Parsed before the status is looked at, because a 400 also carries its reason in the body.
    // Text that is not JSON leaves root null, which matters only for a success status.
    const bool parsed = MV::JsonHelpers::parse(body, reply.root);
    if (status >= 200 && status <= 299) {
        if (!parsed)
            reply.error = UnexpectedReply;
    } else if (status == 401) {
        reply.error = Unauthorized;
    } else if (status == 400) {
        // The lookup gives an empty object when the member is missing or is no object, so any
        // other 400 body ends as BadRequest.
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
    return WebApiReplies::profile(reply.root);
}

Result<std::vector<TrackerInfo>> API::getDevices(const CancellationCheck& check) {
    const Reply reply = send(Request(Request::Get, environment_, "/v1/me/devices.json"), check);
    if (reply.error)
        return failed<std::vector<TrackerInfo>>(*reply.error);
    // The caller's check is meant for the list; the keys follow it without one.
    return WebApiReplies::devices(
        reply.root, [this](const std::string& deviceId) { return getMusicKey(deviceId, CancellationCheck()); });
}

Result<std::string> API::getMusicKey(const std::string& deviceId, const CancellationCheck& check) {
    const std::string path = (boost::format("/v1/me/devices/%s/keys.json?keyType=HJEBJAHP_LJBFD") % deviceId).str();
    const Reply reply = send(Request(Request::Get, environment_, path), check);
    if (reply.error)
        return failed<std::string>(*reply.error);
    return WebApiReplies::musicKey(reply.root);
}

Result<DeviceStorage> API::getStorage(const std::string& deviceId, const CancellationCheck& check) {
    const std::string path = (boost::format("/oxel/v1/-/devices/%s/storage") % deviceId).str();
    const Reply reply = send(Request(Request::Get, environment_, path), check);
    if (reply.error)
        return failed<DeviceStorage>(*reply.error);
    return WebApiReplies::storage(reply.root);
}

Result<DeviceServices> API::getServices(const std::string& deviceId, const CancellationCheck& check) {
    const std::string path = (boost::format("/oxel/v1/-/devices/%s/services") % deviceId).str();
    const Reply reply = send(Request(Request::Get, environment_, path), check);
    if (reply.error)
        return failed<DeviceServices>(*reply.error);
    return WebApiReplies::services(reply.root);
}

Result<DeviceStorage> API::putStorage(const std::string& deviceId, const ServiceStorage& reservation,
                                      const std::string& version, const CancellationCheck& check) {
    // The service's id stands where the reading calls have "-": service "abc" and device "42" give
    // "/oxel/v1/abc/devices/42/storage".
    const std::string path =
        (boost::format("/oxel/v1/%s/devices/%s/storage") % reservation.serviceId % deviceId).str();
    Request request(Request::Post, environment_, path);
    Json::Value body(Json::objectValue);
    // The casts choose JsonCpp's unsigned number types explicitly: 64 bits for the bytes, 32 bits
    // for the count.
    body["reservedBytes"] = Json::Value(static_cast<Json::UInt64>(reservation.allocatedBytes));
    body["numEntities"] = Json::Value(static_cast<Json::UInt>(static_cast<uint32_t>(reservation.numEntities)));
    body["version"] = version;
    const std::string text = MV::JsonHelpers::writeCompact(body);
    request.body.assign(text.begin(), text.end());
    // The request is moved, body included, and must not be used after this. The answer is read as
    // getStorage reads its own.
    const Reply reply = send(std::move(request), check);
    if (reply.error)
        return failed<DeviceStorage>(*reply.error);
    return WebApiReplies::storage(reply.root);
}

}  // namespace Site
