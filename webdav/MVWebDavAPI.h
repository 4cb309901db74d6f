#pragma once

#include "HTTPClient/MVHTTPRequest.h"
#include "webdav/NativeAPI.h"

#include <memory>
#include <mutex>
#include <string>
#include <system_error>

class MVHTTPSession;

// The WebDAV transport over one HTTP session: each request becomes one HTTP
// exchange on the session's worker while the caller waits, so the connection
// to the watch is kept from one request to the next. Without a session (before
// open, after close) every request answers error 3 and sends nothing.
//
// Several connections of a device may share one object, and an old
// connection's close can come from a thread of its own while a newer one
// sends. Each call therefore holds the session it uses: a close drops the
// object's hold, and the session goes once the last call using it returns.
class MVWebDavAPI : public WebDav::NativeAPI {
public:
    // Closes any session, then starts a new one. Lets the session's
    // "Failed to create worker thread(boost exception)" pass to the caller,
    // leaving the object without a session.
    WebDav::Result<uint64_t> open() override;
    void close() override;
    void close(uint64_t session) override;
    MVHTTPResult deleteResource(const WebDav::DeleteRequest& request) override;
    MVHTTPResult makeCollection(const WebDav::MakeCollectionRequest& request) override;
    // Opens the request's stream first: one that does not open gives error 7
    // and nothing is sent.
    MVHTTPResult putStreamed(const WebDav::StreamedPutRequest& request) override;
    MVHTTPResult putSimple(const WebDav::SimplePutRequest& request) override;
    MVHTTPResult head(const WebDav::HeadRequest& request) override;
    MVHTTPResult get(const WebDav::GetRequest& request) override;
    MVHTTPResult propFind(const WebDav::PropFindRequest& request) override;
    // Always a list, possibly empty: the parser reports no error.
    WebDav::Result<std::vector<WebDav::PropFindEntry>> parsePropFind(const std::string& baseUrl,
                                                                     const std::vector<char>& body) override;
    void reset() override;

    // Transfer options of every request but the streamed PUT: 10 s in all
    // without a key, the "requestTimeoutForTLS" music setting (40 s by
    // default, read once per process) with one.
    static MVHTTPRequestOptions requestOptions(const std::string& psk);
    // Transfer options of the streamed PUT: no limit in all, but an abort
    // after 25 s below 1 byte per second.
    static MVHTTPRequestOptions streamedRequestOptions(const std::string& psk);

private:
    static int tlsRequestTimeout();
    static std::string requestUrl(const WebDav::Request& request);
    static WebDav::Error mapHttpError(const std::error_code& error, const MVHTTPRequest& request);

    std::shared_ptr<MVHTTPSession> currentSession() const;
    // Builds the HTTP request from the URL and any body, with the request's
    // options and cancellation, and executes it.
    template <typename HttpRequest, typename WebDavRequest, typename... Body>
    MVHTTPResult send(const WebDavRequest& request, const Body&... body) const;
    // Copies the headers, runs the request on the session and maps a transport failure.
    MVHTTPResult execute(MVHTTPRequest& http, const WebDav::Request& request) const;

    mutable std::mutex mutex_;
    std::shared_ptr<MVHTTPSession> session_;
    // The number of the last session opened; 0 before the first.
    uint64_t sessionNumber_ = 0;
};
