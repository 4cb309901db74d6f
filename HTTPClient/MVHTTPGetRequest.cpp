/*
 * Applies the common request options and then selects GET; an error from the base ends it early.
 */
#include "HTTPClient/MVHTTPGetRequest.h"

MVHTTPGetRequest::MVHTTPGetRequest(const std::string& url) : MVHTTPRequest(url) {}

CURLcode MVHTTPGetRequest::prepare(CURL* handle) {
    const CURLcode result = MVHTTPRequest::prepare(handle);
    if (result != CURLE_OK)
        return result;
    return curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
}
