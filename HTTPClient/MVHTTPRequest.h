#pragma once

#include "toolkit/CancellationResult.h"

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ILogger;

// Transfer options of one request.
struct MVHTTPRequestOptions {
    bool followLocation = false;
    int timeoutSeconds = 0;       // below 1: no limit on the whole transfer
    int lowSpeedTimeSeconds = 0;  // when positive: abort after this long below 1 byte per second
    std::string psk;              // hexadecimal pre-shared key; empty for plain HTTP
};

// One HTTP request to the watch. Its creator fills it and hands it to an
// MVHTTPSession, whose worker prepares a libcurl handle for it, runs it and
// stores the response in it. A request is performed once.
class MVHTTPRequest {
public:
    using TransferCallback = std::function<MV::CancellationResult(uint64_t received, uint64_t sent)>;

    explicit MVHTTPRequest(const std::string& url);
    virtual ~MVHTTPRequest();
    MVHTTPRequest(const MVHTTPRequest&) = delete;
    MVHTTPRequest& operator=(const MVHTTPRequest&) = delete;

    virtual bool isUpload() const;
    // Configures a freshly reset handle for this request; the first libcurl
    // error met, or CURLE_OK.
    virtual CURLcode prepare(CURL* handle);

    // An empty name is ignored; a name already present keeps its first value.
    // An empty value makes libcurl leave the header out.
    void addHeader(const std::string& name, const std::string& value);
    const std::map<std::string, std::string>& headers() const { return headers_; }

    const std::string& url() const { return url_; }
    MVHTTPRequestOptions options() const { return options_; }
    void setOptions(const MVHTTPRequestOptions& options) { options_ = options; }
    void setTransferCallback(const TransferCallback& callback) { transferCallback_ = callback; }

    // Set by the session before each transfer: its logger when verbose HTTP
    // logging is on, otherwise none.
    ILogger* logger() const { return logger_; }
    void setLogger(ILogger* logger) { logger_ = logger; }

    // The request as one log text: URL, a masked key marker for https, and
    // the request's class.
    std::string describe() const;

    uint16_t responseStatus() const { return responseStatus_; }
    const std::vector<char>& responseBody() const { return responseBody_; }
    void setResponse(uint16_t status, const std::vector<char>& body);

private:
    static int onTransferProgress(void* request, curl_off_t receiveTotal, curl_off_t received, curl_off_t sendTotal,
                                  curl_off_t sent);

    std::string url_;
    std::map<std::string, std::string> headers_;
    TransferCallback transferCallback_;
    MVHTTPRequestOptions options_;
    ILogger* logger_ = nullptr;
    uint16_t responseStatus_ = 0;
    std::vector<char> responseBody_;
    curl_slist* curlHeaders_ = nullptr;
};
