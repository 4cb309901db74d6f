#pragma once

#include "HTTPClient/MVHTTPRequest.h"

// The base of the requests that send a body, held in memory or read from a
// stream; it adds nothing of its own.
class MVHTTPBasePostRequest : public MVHTTPRequest {
protected:
    explicit MVHTTPBasePostRequest(const std::string& url) : MVHTTPRequest(url) {}
};
