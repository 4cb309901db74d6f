#include "HTTPClient/MVHTTPSimplePostRequest.h"

MVHTTPSimplePostRequest::MVHTTPSimplePostRequest(const std::string& url, const std::vector<char>& body)
    : MVHTTPBasePostRequest(url), body_(body) {}

CURLcode MVHTTPSimplePostRequest::prepare(CURL* handle) {
    CURLcode result = MVHTTPRequest::prepare(handle);
    if (result != CURLE_OK ||
        (result = curl_easy_setopt(handle, CURLOPT_POST, 1L)) != CURLE_OK ||
        (result = curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()))) != CURLE_OK)
        return result;
    // Never a null pointer, which would make libcurl read the body from elsewhere.
    return curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body_.empty() ? "" : body_.data());
}
