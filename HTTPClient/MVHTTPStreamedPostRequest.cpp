/*
 * Sends a body that is pulled from a stream while the transfer runs. prepare() registers
 * readBody() with this object as its context, and libcurl then calls it for piece after piece
 * until it returns 0 or fails. Each call adds to the byte and time totals.
 */
#include "HTTPClient/MVHTTPStreamedPostRequest.h"

#include "HTTPClient/HttpLog.h"
#include "toolkit/InputStream.h"

#include <climits>
#include <ctime>

MVHTTPStreamedPostRequest::MVHTTPStreamedPostRequest(const std::string& url,
                                                     const std::shared_ptr<MV::InputStream>& stream)
    : MVHTTPBasePostRequest(url), stream_(stream) {
    addHeader("Transfer-Encoding", "chunked");
    // An empty value keeps libcurl from sending "Expect: 100-continue" and
    // waiting for an answer the watch does not give.
    addHeader("Expect", "");
}

MVHTTPStreamedPostRequest::~MVHTTPStreamedPostRequest() {
    // The stream is closed even if others still share the pointer.
    if (stream_)
        stream_->close();
}

CURLcode MVHTTPStreamedPostRequest::prepare(CURL* handle) {
    CURLcode result = MVHTTPRequest::prepare(handle);
    if (result != CURLE_OK ||
        (result = curl_easy_setopt(handle, CURLOPT_POST, 1L)) != CURLE_OK ||
        (result = curl_easy_setopt(handle, CURLOPT_READFUNCTION, &MVHTTPStreamedPostRequest::readBody)) != CURLE_OK)
        return result;
    return curl_easy_setopt(handle, CURLOPT_READDATA, this);
}

size_t MVHTTPStreamedPostRequest::readBody(char* buffer, size_t size, size_t count, void* request) {
    auto* self = static_cast<MVHTTPStreamedPostRequest*>(request);
    // Returning 0 ends the body, so without a stream an empty body is sent.
    if (!self || !self->stream_)
        return 0;
    const size_t capacity = size * count;
    // read() is given an int, so a larger capacity is cut to INT_MAX, while 65536 stays 65536.
    const int wanted = capacity > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);

    // std::time() counts whole seconds, so a read that starts and ends within the same second adds
    // 0.
    const std::time_t started = std::time(nullptr);
    const int read = self->stream_->read(buffer, wanted);
    const std::time_t seconds = std::time(nullptr) - started;
    self->totalReadSeconds_ += static_cast<uint64_t>(seconds);
    if (read > 0)
        self->totalBytesRead_ += static_cast<uint32_t>(read);
    httpLog(self->logger(), "[%s] read data: bytes = %lu (%lu), time = %.3f (%.3f)", "CURL",
            static_cast<unsigned long>(read > 0 ? read : 0), static_cast<unsigned long>(self->totalBytesRead_),
            static_cast<double>(seconds), static_cast<double>(self->totalReadSeconds_));

    // More than libcurl asked for makes it end the transfer with
    // CURLE_READ_ERROR; CURL_READFUNC_ABORT would read as a cancel instead.
    if (read < 0)
        return capacity + 1;
    // A read of 0 bytes tells libcurl that the body is complete.
    return static_cast<size_t>(read);
}
