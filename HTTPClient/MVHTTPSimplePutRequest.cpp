/*
 * Lets the POST base set up the body and then swaps only the method name for PUT, so the body is
 * sent just as a POST sends it.
 */
#include "HTTPClient/MVHTTPSimplePutRequest.h"

MVHTTPSimplePutRequest::MVHTTPSimplePutRequest(const std::string& url, const std::vector<char>& body)
    : MVHTTPSimplePostRequest(url, body) {}

bool MVHTTPSimplePutRequest::isUpload() const {
    return true;
}

CURLcode MVHTTPSimplePutRequest::prepare(CURL* handle) {
    const CURLcode result = MVHTTPSimplePostRequest::prepare(handle);
    if (result != CURLE_OK)
        return result;
    return curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
}
