/*
 * Holds one request's URL, headers, options and response, and turns the first three into libcurl
 * options. Derived requests call prepare() first and then add their method and body. During the
 * transfer libcurl calls onTransferProgress(), which passes the byte counts to the creator's
 * callback and lets it cancel.
 */
#include "HTTPClient/MVHTTPRequest.h"

#include <boost/core/demangle.hpp>

#include <strings.h>

#include <typeinfo>

MVHTTPRequest::MVHTTPRequest(const std::string& url) : url_(url) {}

MVHTTPRequest::~MVHTTPRequest() {
    // libcurl keeps only a pointer to the header list, so the request owns it and must outlive the
    // transfer.
    curl_slist_free_all(curlHeaders_);
}

bool MVHTTPRequest::isUpload() const {
    return false;
}

void MVHTTPRequest::addHeader(const std::string& name, const std::string& value) {
    if (name.empty())
        return;
    // Names are compared as exact text, so "Expect" and "expect" are two entries.
    headers_.emplace(name, value);
}

void MVHTTPRequest::setResponse(uint16_t status, const std::vector<char>& body) {
    responseStatus_ = status;
    responseBody_ = body;
}

CURLcode MVHTTPRequest::prepare(CURL* handle) {
    CURLcode result = curl_easy_setopt(handle, CURLOPT_URL, url_.c_str());
    if (result != CURLE_OK)
        return result;

    // Frees the list of an earlier prepare(), so that a repeated call neither leaks it nor doubles
    // the headers.
    curl_slist_free_all(curlHeaders_);
    curlHeaders_ = nullptr;
    for (const auto& [name, value] : headers_) {
        // "Name:" with nothing after it tells libcurl to send no such header at all.
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        // On failure the append returns null and leaves the old list intact; curlHeaders_ still
        // holds it for the destructor to free.
        curl_slist* appended = curl_slist_append(curlHeaders_, line.c_str());
        if (!appended)
            return CURLE_OUT_OF_MEMORY;
        curlHeaders_ = appended;
    }
    if ((result = curl_easy_setopt(handle, CURLOPT_HTTPHEADER, curlHeaders_)) != CURLE_OK)
        return result;

    // libcurl calls the progress function only while CURLOPT_NOPROGRESS is 0.
    if ((result = curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L)) != CURLE_OK ||
        (result = curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &MVHTTPRequest::onTransferProgress)) != CURLE_OK ||
        (result = curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this)) != CURLE_OK)
        return result;

    // libcurl takes 0 as no limit: 0 and -5 both give 0, and 30 gives 30 seconds.
    const long timeout = options_.timeoutSeconds >= 1 ? options_.timeoutSeconds : 0L;
    if ((result = curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout)) != CURLE_OK)
        return result;

    if (options_.lowSpeedTimeSeconds > 0) {
        if ((result = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.lowSpeedTimeSeconds))) !=
                CURLE_OK ||
            (result = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L)) != CURLE_OK)
            return result;
    }

    return curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, options_.followLocation ? 1L : 0L);
}

int MVHTTPRequest::onTransferProgress(void* request, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* self = static_cast<MVHTTPRequest*>(request);
    if (!self || !self->transferCallback_)
        return 0;
    const MV::CancellationResult answer =
        self->transferCallback_(static_cast<uint64_t>(received), static_cast<uint64_t>(sent));
    // A nonzero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK, which the session reports
    // as Cancelled.
    return answer == MV::CancellationResult::Cancel ? 1 : 0;
}

std::string MVHTTPRequest::describe() const {
    std::string text = url_;
    // No part of the key is ever written to a log; the marker only tells that
    // the request goes over TLS-PSK.
    if (url_.size() >= 5 && ::strncasecmp(url_.c_str(), "https", 5) == 0)
        text += " <psk=<!-- psk omitted from log -->>";
    // typeid(*this) names the derived class, such as MVHTTPGetRequest, because the class has
    // virtual methods.
    return text + " (" + boost::core::demangle(typeid(*this).name()) + ")";
}
