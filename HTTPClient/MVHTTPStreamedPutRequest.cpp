/*
 * Keeps the chunked body and read callback of the streamed POST and replaces only the method name
 * with PUT; unlike that POST, it reports itself as an upload.
 */
#include "HTTPClient/MVHTTPStreamedPutRequest.h"

MVHTTPStreamedPutRequest::MVHTTPStreamedPutRequest(const std::string& url,
                                                   const std::shared_ptr<MV::InputStream>& stream)
    : MVHTTPStreamedPostRequest(url, stream) {}

bool MVHTTPStreamedPutRequest::isUpload() const {
    return true;
}

CURLcode MVHTTPStreamedPutRequest::prepare(CURL* handle) {
    const CURLcode result = MVHTTPStreamedPostRequest::prepare(handle);
    if (result != CURLE_OK)
        return result;
    return curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
}
