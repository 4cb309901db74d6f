/*
 * Adds only the GET method to what the base request prepares.
 */
#pragma once

#include "HTTPClient/MVHTTPRequest.h"

// A GET request.
class MVHTTPGetRequest : public MVHTTPRequest {
public:
    explicit MVHTTPGetRequest(const std::string& url);

    CURLcode prepare(CURL* handle) override;
};
