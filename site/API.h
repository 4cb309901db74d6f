#pragma once

#include "site/ErrorCode.h"
#include "site/RequestHandler.h"
#include "site/Result.h"
#include "site/TrackerInfo.h"
#include "site/UserInfo.h"
#include "site/WebApiReplies.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Site {

class AuthenticationManager;

// The web API's calls of the music feature: profile, devices with the music
// key of each watch, and the storage accounting of a watch. Every call is
// signed through the authentication manager, blocks until the answer is in,
// and answers with a value or an Error code. The object never changes after
// creation and may be used from several threads. The replies are read as
// WebApiReplies reads them.
class API {
public:
    using Error = ErrorCode;

    API(int environment, std::shared_ptr<RequestHandler> handler,
        std::shared_ptr<AuthenticationManager> authenticationManager);

    static std::shared_ptr<API> create(int environment, std::shared_ptr<RequestHandler> handler,
                                       std::shared_ptr<AuthenticationManager> authenticationManager);

    Result<UserInfo> getProfile(const CancellationCheck& check);
    // The devices with a version, in the reply's order; each music device
    // with its key. A key request failing with error 0, 3 or 6 fails the
    // whole list; other key errors leave that device's key empty.
    Result<std::vector<TrackerInfo>> getDevices(const CancellationCheck& check);
    // The key as lower-case hexadecimal text.
    Result<std::string> getMusicKey(const std::string& deviceId, const CancellationCheck& check);
    Result<DeviceStorage> getStorage(const std::string& deviceId, const CancellationCheck& check);
    Result<DeviceServices> getServices(const std::string& deviceId, const CancellationCheck& check);
    // Reserves the record's allocatedBytes and numEntities for its service.
    Result<DeviceStorage> putStorage(const std::string& deviceId, const ServiceStorage& reservation,
                                     const std::string& version, const CancellationCheck& check);

private:
    struct Reply;

    // Sends the request signed and checks the status; a reply of 200 to 299
    // comes back with its parsed body, or error 5 when the body is not JSON.
    Reply send(Request request, const CancellationCheck& check);

    const int environment_;
    const std::shared_ptr<RequestHandler> handler_;
    const std::shared_ptr<AuthenticationManager> authenticationManager_;
};

}  // namespace Site
