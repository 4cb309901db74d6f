#pragma once

#include "HTTPClient/MVHTTPRequest.h"

// A WebDAV MKCOL request: makes a folder.
class MVWebDAVMakeCollectionRequest : public MVHTTPRequest {
public:
    explicit MVWebDAVMakeCollectionRequest(const std::string& url);

    CURLcode prepare(CURL* handle) override;
};
