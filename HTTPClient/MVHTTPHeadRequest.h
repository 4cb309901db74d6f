#pragma once

#include "HTTPClient/MVHTTPRequest.h"

// A HEAD request: the response has no body.
class MVHTTPHeadRequest : public MVHTTPRequest {
public:
    explicit MVHTTPHeadRequest(const std::string& url);

    CURLcode prepare(CURL* handle) override;
};
