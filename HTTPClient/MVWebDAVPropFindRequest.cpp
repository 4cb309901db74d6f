/*
 * Sets the request up as a POST with its body in memory, then changes the method name to PROPFIND.
 */
#include "HTTPClient/MVWebDAVPropFindRequest.h"

MVWebDAVPropFindRequest::MVWebDAVPropFindRequest(const std::string& url, const std::vector<char>& body)
    : MVHTTPSimplePostRequest(url, body) {}

CURLcode MVWebDAVPropFindRequest::prepare(CURL* handle) {
    const CURLcode result = MVHTTPSimplePostRequest::prepare(handle);
    if (result != CURLE_OK)
        return result;
    return curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PROPFIND");
}
