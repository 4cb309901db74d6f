#pragma once

#include "HTTPClient/MVHTTPError.h"
#include "HTTPClient/MVHTTPSessionConfig.h"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

class MVHTTPRequest;

// One libcurl easy handle, reused for request after request so that the open
// connection to the watch is kept; used only by the session's worker thread.
class MVCurlSession {
public:
    explicit MVCurlSession(const MVHTTPSessionConfig& config);
    ~MVCurlSession();
    MVCurlSession(const MVCurlSession&) = delete;
    MVCurlSession& operator=(const MVCurlSession&) = delete;

    // Runs the request on the handle (made on first use) and stores the
    // response in it. Any HTTP status is a success here.
    MVHTTPError perform(MVHTTPRequest* request);
    // Drops the handle and with it the open connection.
    void finish();

private:
    CURLcode setupRequest(MVHTTPRequest& request);
    CURLcode setupProxy(const std::string& url);
    static size_t writeCallback(char* data, size_t size, size_t count, void* session);
    static int debugCallback(CURL* handle, curl_infotype kind, char* text, size_t length, void* session);

    bool verifyPeer_;
    bool useSystemProxy_;
    bool verbose_;
    ILogger* logger_;
    CURL* handle_ = nullptr;
    std::vector<char> responseBuffer_;
    std::unique_ptr<std::string> sslContextData_;
};
