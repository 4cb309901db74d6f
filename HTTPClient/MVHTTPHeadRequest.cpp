/*
 * Applies the common options, then CURLOPT_NOBODY, which makes libcurl send HEAD and expect no
 * body.
 */
#include "HTTPClient/MVHTTPHeadRequest.h"

MVHTTPHeadRequest::MVHTTPHeadRequest(const std::string& url) : MVHTTPRequest(url) {}

CURLcode MVHTTPHeadRequest::prepare(CURL* handle) {
    const CURLcode result = MVHTTPRequest::prepare(handle);
    if (result != CURLE_OK)
        return result;
    return curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
}
