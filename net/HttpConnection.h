#pragma once

#include "net/HttpRequest.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace TavrinoLogging {
class ITextLogger;
}

namespace MovaroWinToolkit {

class HttpTransfer;
class Url;

// The program's HTTP client. It carries one request at a time on a worker
// thread of its own and reports the outcome through exactly one of two
// callbacks, on that worker thread:
//
// - the response callback for the statuses 200 and 201, and also after a
//   time-out (with the body so far and no status, so owners that need a status
//   must check for one);
// - the error callback for everything else: any other status (401 and 403
//   arrive as 407 while proxy parameters are set), a refused proxy login (407),
//   a transport failure or an unusable URL (no status).
//
// A cancelled request calls neither. Certificates are always verified; the
// registry value "CACertificatesFile" names a CA bundle to trust instead of
// the system's store.
class HttpConnection {
public:
    using Request = HttpRequest;

    // Proxy settings in the per-connection notation of the settings they come
    // from (see WinInetProxySettings). connectionFlags: 1 direct, 2 proxy,
    // 4 auto-configuration script, 8 auto-detection; scripts and detection are
    // carried but not evaluated.
    struct ProxyParams {
        std::optional<std::string> autoConfigURL;
        std::optional<uint32_t> autoDiscoveryFlags;
        std::optional<uint32_t> connectionFlags;
        std::optional<std::string> bypassList;
        std::optional<std::string> proxyServer;
        std::optional<std::string> userName;
        std::optional<std::string> password;
    };

    using ResponseCallback = std::function<void(const std::string& body, const std::optional<unsigned>& status,
                                                const std::string& headers)>;
    using ErrorCallback = std::function<void(const std::optional<unsigned>& status)>;

    HttpConnection();
    // Cancels a running request and joins every worker. Must not run on one of
    // the connection's workers (inside a callback).
    virtual ~HttpConnection();

    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Ignored while a request runs.
    void SetLogger(std::shared_ptr<TavrinoLogging::ITextLogger> logger);
    void SetResponseCallback(ResponseCallback callback);
    void SetErrorCallback(ErrorCallback callback);
    // Applies to every later request: the connect time-out, and the longest
    // time a request may go without sending or receiving a byte.
    void SetRequestTimeout(std::chrono::milliseconds timeout);

    // Replaces every field of the proxy parameters. A new user name (absent
    // counting as empty) drops the alternative "\user" form of the old one.
    void SetProxyParams(const std::optional<std::string>& autoConfigURL,
                        const std::optional<std::string>& bypassList,
                        const std::optional<std::string>& proxyServer,
                        const std::optional<uint32_t>& autoDiscoveryFlags,
                        const std::optional<uint32_t>& connectionFlags,
                        const std::optional<std::string>& userName,
                        const std::optional<std::string>& password);
    // Later requests connect directly.
    void ClearProxyParams();
    std::optional<ProxyParams> GetProxyParams() const;

    // Starts the request on a new worker and returns at once; does nothing at
    // all while another request runs.
    void SendRequestAsync(const HttpRequest& request);
    // Stops the running request and waits for its worker; no callback follows.
    void Cancel();

    // The status of the last request: absent before it reached the server,
    // 0 when it got no status.
    std::optional<unsigned> GetLastStatusCode() const;
    // The body of the last request's response, when it had one (error
    // statuses included).
    std::optional<std::string> GetLastResponseBody() const;
    // The web-API client's name for GetLastResponseBody: the body, not the
    // headers.
    std::optional<std::string> GetLastResponseHeaders() const;

private:
    struct InternalRequest;
    struct InternalAttempt;
    struct InternalWorker {
        std::thread thread;
        std::shared_ptr<InternalRequest> request;
    };
    using ConnectionLock = std::unique_lock<std::recursive_timed_mutex>;

    void backgroundThreadProcedure(const std::shared_ptr<InternalRequest>& request);
    void SetSSOCookieForRequestURL(InternalRequest& request);
    InternalAttempt SendRequestWithRetryLogic(InternalRequest& request, const Url& url);
    void SetProxyOptions(InternalRequest& request, HttpTransfer& transfer, const Url& url);
    void SetTimeoutOptions(InternalRequest& request, HttpTransfer& transfer);
    bool InternetConnectAndOpenRequest(InternalRequest& request, HttpTransfer& transfer, const Url& url);
    void SetProxyAuthorizationOptions(InternalRequest& request, HttpTransfer& transfer);
    void SetCertificateSecurityOptions(InternalRequest& request, HttpTransfer& transfer);
    bool SendRequest(InternalRequest& request, HttpTransfer& transfer, InternalAttempt& attempt);
    void printHeaders(InternalRequest& request, const InternalAttempt& attempt);
    void complete(InternalRequest& request, const InternalAttempt& attempt);

    // Takes the connection lock, or gives up once the request is cancelled, so
    // that a worker never blocks a Cancel that holds the lock.
    ConnectionLock lockUnlessCancelled(const InternalRequest& request);
    void storeResult(const InternalRequest& request, const InternalAttempt& attempt);
    // Joins the threads that may be joined from here; keeps the rest.
    void joinWorkers(std::vector<InternalWorker>& workers);

    mutable std::recursive_timed_mutex connectionLock_;
    bool idle_ = true;
    std::optional<ProxyParams> proxyParams_;
    std::optional<std::string> alternativeUserName_;
    std::shared_ptr<TavrinoLogging::ITextLogger> logger_;
    InternalWorker worker_;
    // Workers of earlier requests that may still be on their way out (a
    // callback that starts the next request runs on the previous worker).
    std::vector<InternalWorker> retiredWorkers_;

    std::mutex timeoutMutex_;
    std::optional<std::chrono::milliseconds> timeout_;

    // Recursive, so that a callback may replace itself.
    std::recursive_mutex responseMutex_;
    ResponseCallback responseCallback_;
    std::recursive_mutex errorMutex_;
    ErrorCallback errorCallback_;

    mutable std::mutex resultMutex_;
    std::optional<unsigned> lastStatus_;
    std::optional<std::string> lastBody_;
};

}  // namespace MovaroWinToolkit
