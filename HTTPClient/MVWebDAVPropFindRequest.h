#pragma once

#include "HTTPClient/MVHTTPSimplePostRequest.h"

// A WebDAV PROPFIND request; its body is the PROPFIND document. It sends a body
// but is not an upload.
class MVWebDAVPropFindRequest : public MVHTTPSimplePostRequest {
public:
    MVWebDAVPropFindRequest(const std::string& url, const std::vector<char>& body);

    CURLcode prepare(CURL* handle) override;
};
