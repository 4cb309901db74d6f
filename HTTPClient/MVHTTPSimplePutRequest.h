#pragma once

#include "HTTPClient/MVHTTPSimplePostRequest.h"

// A PUT whose body is held in the request.
class MVHTTPSimplePutRequest : public MVHTTPSimplePostRequest {
public:
    MVHTTPSimplePutRequest(const std::string& url, const std::vector<char>& body);

    bool isUpload() const override;
    CURLcode prepare(CURL* handle) override;
};
