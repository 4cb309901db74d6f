#pragma once

#include "net/MVHTTPResult.h"
#include "webdav/Error.h"
#include "webdav/PropFindEntry.h"
#include "webdav/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace WebDav {

class DeleteRequest;
class GetRequest;
class HeadRequest;
class MakeCollectionRequest;
class PropFindRequest;
class Request;
class SimplePutRequest;
class StreamedPutRequest;

// The transport under the WebDAV client: performs each request as one HTTP
// exchange and parses PROPFIND replies. A completed exchange is a success
// whatever its status; the result's error, when set, is a WebDav::Error.
class NativeAPI {
public:
    virtual ~NativeAPI() = default;

    // Closes any session, then starts a new one; answers the new session's
    // number, by which close ends just that one.
    virtual Result<uint64_t> open() = 0;
    // Ends the open session, whichever it is.
    virtual void close() = 0;
    // Ends the session of that number while it is still the open one: the
    // connections of a device share one transport, and one closed late must
    // leave a newer one's session alone.
    virtual void close(uint64_t session) = 0;
    virtual MVHTTPResult deleteResource(const DeleteRequest& request) = 0;
    virtual MVHTTPResult makeCollection(const MakeCollectionRequest& request) = 0;
    virtual MVHTTPResult putStreamed(const StreamedPutRequest& request) = 0;
    virtual MVHTTPResult putSimple(const SimplePutRequest& request) = 0;
    virtual MVHTTPResult head(const HeadRequest& request) = 0;
    virtual MVHTTPResult get(const GetRequest& request) = 0;
    virtual MVHTTPResult propFind(const PropFindRequest& request) = 0;
    virtual Result<std::vector<PropFindEntry>> parsePropFind(const std::string& baseUrl,
                                                             const std::vector<char>& body) = 0;
    // Drops the open HTTP connection; the next request opens a new one.
    virtual void reset() = 0;
};

}  // namespace WebDav
