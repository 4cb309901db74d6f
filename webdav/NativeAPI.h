#pragma once

#include "HTTPClient/MVHTTPResult.h"
#include "webdav/Error.h"
#include "webdav/PropFindEntry.h"
#include "webdav/Result.h"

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

    virtual std::optional<Error> open() = 0;
    virtual void close() = 0;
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
