/*
 * Applies the common request options and then names DELETE as the method; no body is set up.
 */
#include "HTTPClient/MVWebDAVDeleteRequest.h"

MVWebDAVDeleteRequest::MVWebDAVDeleteRequest(const std::string& url) : MVHTTPRequest(url) {}

CURLcode MVWebDAVDeleteRequest::prepare(CURL* handle) {
    const CURLcode result = MVHTTPRequest::prepare(handle);
    if (result != CURLE_OK)
        return result;
    return curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
}
