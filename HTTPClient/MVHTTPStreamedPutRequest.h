#pragma once

#include "HTTPClient/MVHTTPStreamedPostRequest.h"

// A PUT whose body is read from a stream while it is sent: the upload of a
// track.
class MVHTTPStreamedPutRequest : public MVHTTPStreamedPostRequest {
public:
    MVHTTPStreamedPutRequest(const std::string& url, const std::shared_ptr<MV::InputStream>& stream);

    bool isUpload() const override;
    CURLcode prepare(CURL* handle) override;
};
