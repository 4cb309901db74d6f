/*
 * Adds only the DELETE method to what the base request prepares.
 */
#pragma once

#include "HTTPClient/MVHTTPRequest.h"

// A WebDAV DELETE request.
class MVWebDAVDeleteRequest : public MVHTTPRequest {
public:
    explicit MVWebDAVDeleteRequest(const std::string& url);

    CURLcode prepare(CURL* handle) override;
};
