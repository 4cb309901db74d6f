#pragma once

#include "webdav/PropFindEntry.h"
#include "webdav/Request.h"
#include "webdav/Result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace MV {
class InputStream;
}

namespace WebDav {

// Sends the WebDAV requests of a session. A 2xx status is a success; 404 gives
// error 5, another status below 500 error 4, 507 error 9 and any other status
// of 500 and above error 10; no answer gives error 3. An empty path gives
// error 5 and nothing is sent.
class RequestsSender : public std::enable_shared_from_this<RequestsSender> {
public:
    virtual ~RequestsSender() = default;

    // The entries of the reply, in reply order.
    virtual Result<std::vector<PropFindEntry>> propFind(const Path& path, uint8_t depth, int propertyFlags,
                                                        const CancellationFunction& cancellation) = 0;
    virtual Result<Response> get(const Path& path, const CancellationFunction& cancellation) = 0;
    virtual Result<bool> head(const Path& path, const CancellationFunction& cancellation) = 0;
    // The bytes read from the stream since it was last opened.
    virtual Result<uint64_t> putStreamed(const Path& path, const std::shared_ptr<MV::InputStream>& stream,
                                         const ProgressFunction& progress) = 0;
    virtual Result<> putSimple(const Path& path, const std::vector<char>& bytes,
                               const CancellationFunction& cancellation) = 0;
    virtual Result<> makeCollection(const Path& path, const CancellationFunction& cancellation) = 0;
    virtual Result<> deleteResource(const Path& path, const CancellationFunction& cancellation) = 0;
};

}  // namespace WebDav
