#pragma once

#include "HTTPClient/MVHTTPBasePostRequest.h"

#include <cstdint>
#include <memory>

namespace MV {
class InputStream;
}

// A POST whose body is read from a stream while it is sent, in chunks with no
// announced length. The stream is read on the session's worker thread and is
// closed when the request is destroyed.
class MVHTTPStreamedPostRequest : public MVHTTPBasePostRequest {
public:
    MVHTTPStreamedPostRequest(const std::string& url, const std::shared_ptr<MV::InputStream>& stream);
    ~MVHTTPStreamedPostRequest() override;

    CURLcode prepare(CURL* handle) override;

    uint64_t totalReadSeconds() const { return totalReadSeconds_; }
    uint32_t totalBytesRead() const { return totalBytesRead_; }

private:
    static size_t readBody(char* buffer, size_t size, size_t count, void* request);

    std::shared_ptr<MV::InputStream> stream_;
    uint64_t totalReadSeconds_ = 0;
    uint32_t totalBytesRead_ = 0;
};
