#pragma once

#include "HTTPClient/MVHTTPBasePostRequest.h"

#include <vector>

// A POST whose body is held in the request.
class MVHTTPSimplePostRequest : public MVHTTPBasePostRequest {
public:
    MVHTTPSimplePostRequest(const std::string& url, const std::vector<char>& body);

    CURLcode prepare(CURL* handle) override;
    const std::vector<char>& body() const { return body_; }

private:
    std::vector<char> body_;
};
