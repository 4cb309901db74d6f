/*
 * Runs one HTTP request at a time on a background thread and reports its outcome through a
 * response or an error callback. Sending copies the request, proxy parameters and logger into an
 * object shared with a new worker, which makes one pass over HttpTransfer, or two when proxy
 * credentials are refused, and then completes. connectionLock_ guards the idle flag, the workers,
 * the logger and the proxy state, while the last results, the time-out and each callback have
 * their own mutexes. Cancelling raises a flag in the shared object and joins the worker outside
 * the lock.
 */
#include "net/HttpConnection.h"

#include "toolkit/HttpLogMask.h"
#include "net/HttpProxyRoute.h"
#include "net/HttpTransfer.h"
#include "net/Url.h"
#include "platform/ErrorText.h"
#include "settings/Settings.h"
#include "toolkit/TextLogger.h"
#include "toolkit/WinToolkit.h"

#include <boost/algorithm/string/predicate.hpp>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace MovaroWinToolkit {
namespace {

// Applied when the owner sets no time-out: WinINet's own defaults.
constexpr std::chrono::milliseconds kDefaultConnectTimeout{60000};
constexpr std::chrono::milliseconds kDefaultReceiveTimeout{30000};
const char* const kCaFileValue = "CACertificatesFile";

// The attribute lets the compiler check the arguments against the format, which is parameter 3,
// with its values from parameter 4 on. Without a logger the line is dropped before any formatting.
__attribute__((format(printf, 3, 4)))
void logLine(const std::shared_ptr<TavrinoLogging::ITextLogger>& logger, LogLevel level, const char* format, ...) {
    if (!logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = MovaroWinToolkit::FormatText(format, arguments);
    va_end(arguments);
    logger->log(text, level);
}

// "%s: <what> failed: code=%lu description=%s" with the code's system text.
void logFailure(const std::shared_ptr<TavrinoLogging::ITextLogger>& logger, const char* name, const char* what,
                uint32_t code) {
    logLine(logger, LogLevelError, "%s: %s failed: code=%lu description=%s", name, what,
            static_cast<unsigned long>(code), platform::errorText(code).c_str());
}

// The scheme is compared without regard to case, and a missing one counts as not secure.
bool isSecure(const Url& url) {
    return boost::iequals(url.scheme.value_or(std::string()), "https");
}

}  // namespace

// What a worker knows of its request. The flags are shared with the owner's
// thread: Cancel sets cancelled, the worker sets finished as its last act.
struct HttpConnection::InternalRequest {
    HttpRequest request;
    std::optional<ProxyParams> proxy;
    std::shared_ptr<TavrinoLogging::ITextLogger> logger;
    // Set by SetSSOCookieForRequestURL before the first pass; until then, or when the URL cannot
    // be parsed, no cookie goes with the request.
    bool cookieApplies = false;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};

// The outcome of one attempt, or of one send within it.
struct HttpConnection::InternalAttempt {
    bool succeeded = false;
    // Zero stands for no status; complete then hands the callback an empty optional.
    unsigned status = 0;
    uint32_t error = 0;
    std::string body;
    std::string headers;
};

HttpConnection::HttpConnection() = default;

// Cancel returns early when the connection is idle, yet the last worker's thread is still joinable
// then, and destroying a joinable std::thread ends the program. So the current and the retired
// workers are both joined here, outside the lock because a worker may still need it. The workers
// use this object through a plain pointer, so none may outlive it. It must not run on a worker's
// own thread, which cannot join itself.
HttpConnection::~HttpConnection() {
    Cancel();
    std::vector<InternalWorker> workers;
    {
        std::lock_guard<std::recursive_timed_mutex> lock(connectionLock_);
        workers = std::move(retiredWorkers_);
        if (worker_.thread.joinable())
            workers.push_back(std::move(worker_));
    }
    for (InternalWorker& worker : workers)
        worker.thread.join();
}

// Ignored while a request is running; a worker logs through the copy it was given at the start.
void HttpConnection::SetLogger(std::shared_ptr<TavrinoLogging::ITextLogger> logger) {
    std::lock_guard<std::recursive_timed_mutex> lock(connectionLock_);
    if (idle_)
        logger_ = std::move(logger);
}

// complete holds this mutex while it calls the callback, so replacing it from another thread waits
// until a running call has returned. The mutex is recursive, so a callback may replace itself.
void HttpConnection::SetResponseCallback(ResponseCallback callback) {
    std::lock_guard<std::recursive_mutex> lock(responseMutex_);
    responseCallback_ = std::move(callback);
}

void HttpConnection::SetErrorCallback(ErrorCallback callback) {
    std::lock_guard<std::recursive_mutex> lock(errorMutex_);
    errorCallback_ = std::move(callback);
}

// One value serves both the connect and the receive time-out. It is read at the start of each
// pass, so a change can still reach the second pass of a running request.
void HttpConnection::SetRequestTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(timeoutMutex_);
    timeout_ = timeout;
}

void HttpConnection::SetProxyParams(const std::optional<std::string>& autoConfigURL,
                                    const std::optional<std::string>& bypassList,
                                    const std::optional<std::string>& proxyServer,
                                    const std::optional<uint32_t>& autoDiscoveryFlags,
                                    const std::optional<uint32_t>& connectionFlags,
                                    const std::optional<std::string>& userName,
                                    const std::optional<std::string>& password) {
    std::lock_guard<std::recursive_timed_mutex> lock(connectionLock_);
    // A missing user name and an empty one compare as equal. The alternative form is built from
    // the old name, so it must go when the name changes; otherwise the next request would log in
    // to the proxy as the previous user.
    const std::string oldName = proxyParams_ && proxyParams_->userName ? *proxyParams_->userName : std::string();
    if (userName.value_or(std::string()) != oldName)
        alternativeUserName_.reset();
    proxyParams_ = ProxyParams{autoConfigURL, autoDiscoveryFlags, connectionFlags, bypassList,
                               proxyServer,   userName,           password};
}

void HttpConnection::ClearProxyParams() {
    std::lock_guard<std::recursive_timed_mutex> lock(connectionLock_);
    proxyParams_.reset();
    alternativeUserName_.reset();
}

std::optional<HttpConnection::ProxyParams> HttpConnection::GetProxyParams() const {
    std::lock_guard<std::recursive_timed_mutex> lock(connectionLock_);
    return proxyParams_;
}

// A call while another request is running is dropped without a callback. It may come from inside a
// callback, since complete has set the connection idle by then and the lock is recursive.
void HttpConnection::SendRequestAsync(const HttpRequest& request) {
    std::vector<InternalWorker> finished;
    {
        std::lock_guard<std::recursive_timed_mutex> lock(connectionLock_);
        if (!idle_)
            return;
        idle_ = false;
        auto internal = std::make_shared<InternalRequest>();
        internal->request = request;
        internal->proxy = proxyParams_;
        internal->logger = logger_;

        // The previous worker has completed, but its thread may still be joinable, and assigning a
        // new thread over a joinable one ends the program. Hence it is retired first.
        if (worker_.thread.joinable())
            retiredWorkers_.push_back(std::move(worker_));
        for (auto it = retiredWorkers_.begin(); it != retiredWorkers_.end();) {
            // A set finished flag means that the worker has nothing left to do, so joining it
            // takes no noticeable time. The others, such as the one whose callback is making this
            // call, stay in the list for a later send or the destructor.
            if (it->request->finished && it->thread.get_id() != std::this_thread::get_id()) {
                finished.push_back(std::move(*it));
                it = retiredWorkers_.erase(it);
            } else {
                ++it;
            }
        }
        worker_.request = internal;
        // The thread keeps its own reference to the request, so the flags stay valid after worker_
        // has been moved or reused.
        worker_.thread = std::thread([this, internal] { backgroundThreadProcedure(internal); });
    }
    joinWorkers(finished);
}

// After a cancelled request no callback follows: the flag is raised under connectionLock_, and
// complete checks it under the same lock. If complete got the lock first, a call from another
// thread waits for the callback to return and then finds the connection idle. The join happens
// with the lock released by this function, and the worker may have to notice the flag before it
// ends.
void HttpConnection::Cancel() {
    std::vector<InternalWorker> workers;
    {
        std::lock_guard<std::recursive_timed_mutex> lock(connectionLock_);
        if (idle_)
            return;
        idle_ = true;
        worker_.request->cancelled = true;
        workers.push_back(std::move(worker_));
    }
    joinWorkers(workers);
    // What is left is the calling thread's own worker, which cannot join itself; it is kept so
    // that its thread is joined later.
    if (!workers.empty()) {
        std::lock_guard<std::recursive_timed_mutex> lock(connectionLock_);
        for (InternalWorker& worker : workers)
            retiredWorkers_.push_back(std::move(worker));
    }
}

// Joins and removes each worker except the one that runs this call, whose entry stays in the
// vector for the caller to keep.
void HttpConnection::joinWorkers(std::vector<InternalWorker>& workers) {
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->thread.get_id() != std::this_thread::get_id()) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<unsigned> HttpConnection::GetLastStatusCode() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return lastStatus_;
}

std::optional<std::string> HttpConnection::GetLastResponseBody() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return lastBody_;
}

std::optional<std::string> HttpConnection::GetLastResponseHeaders() const {
    return GetLastResponseBody();
}

// Gives up once the request is cancelled, so callers must check owns_lock. A plain lock could wait
// forever: a callback runs with connectionLock_ held by its thread, and if it sends a new request
// and then cancels it, Cancel joins the new worker while that worker is waiting for this very
// lock.
HttpConnection::ConnectionLock HttpConnection::lockUnlessCancelled(const InternalRequest& request) {
    ConnectionLock lock(connectionLock_, std::defer_lock);
    // Attempts and a short pause, not a timed lock, which ThreadSanitizer of
    // GCC 12 cannot follow.
    while (!lock.try_lock()) {
        if (request.cancelled)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lock;
}

// Called after each send, before a pass rewrites the status, so GetLastStatusCode can give 401
// where the callback is told 407. An empty body does not replace an earlier one: a refusal's text
// remains if the retry answers with none.
void HttpConnection::storeResult(const InternalRequest& request, const InternalAttempt& attempt) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (request.cancelled)
        return;
    lastStatus_ = attempt.status;
    if (!attempt.body.empty())
        lastBody_ = attempt.body;
}

// The worker's whole path: clear the last results, prepare the cookie, send, perhaps send again
// with the other form of the proxy user name, then report. A URL that cannot be parsed leaves the
// outcome at its defaults, which ends in the error callback without a status.
void HttpConnection::backgroundThreadProcedure(const std::shared_ptr<InternalRequest>& request) {
    {
        std::lock_guard<std::mutex> lock(resultMutex_);
        if (!request->cancelled) {
            lastStatus_.reset();
            lastBody_.reset();
        }
    }
    SetSSOCookieForRequestURL(*request);

    InternalAttempt outcome;
    Url url;
    if (!url.Parse(request->request.url)) {
        logLine(request->logger, LogLevelCritical, "%s: Unable to parse url.",
                "MovaroWinToolkit::HttpConnection::backgroundThreadProcedure");
    } else {
        outcome = SendRequestWithRetryLogic(*request, url);
        if (!outcome.succeeded) {
            logLine(request->logger, LogLevelError,
                    "%s: SendRequestWithRetryLogic failed(wininet ret code %ld). Server returned status code %ld.",
                    "MovaroWinToolkit::HttpConnection::backgroundThreadProcedure", static_cast<long>(outcome.error),
                    static_cast<long>(outcome.status));
            const bool refused = outcome.status == 401 || outcome.status == 403 || outcome.status == 407;
            if (refused && request->proxy && request->proxy->userName && !request->cancelled) {
                // Successive refusals alternate between the plain name and the
                // form with an empty domain, which some proxies insist on.
                ConnectionLock lock = lockUnlessCancelled(*request);
                if (lock.owns_lock()) {
                    if (alternativeUserName_)
                        alternativeUserName_.reset();
                    else
                        alternativeUserName_ = "\\" + *request->proxy->userName;
                    // Released before the network is used, so that the owner can take the lock and
                    // cancel during the second pass.
                    lock.unlock();
                    outcome = SendRequestWithRetryLogic(*request, url);
                }
            }
        }
    }
    complete(*request, outcome);
    // Must stay the last step: SendRequestAsync takes the flag as leave to join this thread
    // without a real wait.
    request->finished = true;
}

// Calls at most one callback, and none for a cancelled request. The connection lock is held
// throughout, so sending or cancelling from other threads waits until the callback returns.
void HttpConnection::complete(InternalRequest& request, const InternalAttempt& attempt) {
    ConnectionLock lock = lockUnlessCancelled(request);
    if (!lock.owns_lock() || request.cancelled)
        return;
    // Set before the callback, so that the callback can start the next request; with the flag
    // still false that send would be dropped.
    idle_ = true;
    std::optional<unsigned> status;
    if (attempt.status != 0)
        status = attempt.status;
    if (attempt.succeeded) {
        std::lock_guard<std::recursive_mutex> callbackLock(responseMutex_);
        // The copy keeps the function alive while it runs, even if it replaces itself through
        // SetResponseCallback.
        ResponseCallback callback = responseCallback_;
        if (callback)
            callback(attempt.body, status, attempt.headers);
    } else {
        std::lock_guard<std::recursive_mutex> callbackLock(errorMutex_);
        ErrorCallback callback = errorCallback_;
        if (callback)
            callback(status);
    }
}

void HttpConnection::SetSSOCookieForRequestURL(InternalRequest& request) {
    static const char* const name = "MovaroWinToolkit::HttpConnection::SetSSOCookieForRequestURL";
    const std::string& cookie = request.request.ssoCookie;
    if (cookie.empty()) {
        logLine(request.logger, LogLevelDebug, "%s: SSO cookie is empty", name);
        return;
    }
    logLine(request.logger, LogLevelDebug, "%s: Applaying SSO cookie to url %s. SSO cookie: %s", name,
            request.request.url.c_str(), HttpLogMask::cookie(cookie).c_str());
    // The cookie goes with every attempt of this request; a URL that cannot be
    // parsed has no place to set it for.
    Url url;
    request.cookieApplies = url.Parse(request.request.url);
    if (!request.cookieApplies)
        logLine(request.logger, LogLevelDebug, "%s: Applaying SSO cookie failed", name);
}


// One pass: a fresh transfer gets its agent, proxy, time-outs, target, credentials and certificate
// checks before anything is sent. A refusal is answered by a second send on the same transfer if
// there is a proxy user name. As the worker may make two passes, a refused request can go out up
// to four times, which matters for methods that change something on the server.
HttpConnection::InternalAttempt HttpConnection::SendRequestWithRetryLogic(InternalRequest& request, const Url& url) {
    static const char* const name = "MovaroWinToolkit::HttpConnection::SendRequestWithRetryLogic";
    InternalAttempt attempt;
    if (request.cancelled) {
        attempt.error = platform::WinError::InternetOperationCancelled;
        return attempt;
    }
    HttpTransfer transfer(request.cancelled);
    if (!transfer.isOpen()) {
        attempt.error = platform::WinError::NotEnoughMemory;
        logFailure(request.logger, name, "InternetOpen", attempt.error);
        return attempt;
    }
    std::string agent = request.request.userAgent;
    for (const auto& header : request.request.headers) {
        // The first User-Agent header, in any letter case, wins over the request's userAgent
        // field.
        if (boost::iequals(header.first, "user-agent")) {
            agent = header.second;
            break;
        }
    }
    if (!agent.empty() && transfer.setAgent(agent) != 0) {
        attempt.error = platform::WinError::NotEnoughMemory;
        logFailure(request.logger, name, "InternetOpen", attempt.error);
        return attempt;
    }

    if (request.proxy)
        SetProxyOptions(request, transfer, url);
    else
        transfer.setProxy(std::string(), std::string());
    SetTimeoutOptions(request, transfer);
    if (!InternetConnectAndOpenRequest(request, transfer, url))
        return attempt;
    if (request.proxy)
        SetProxyAuthorizationOptions(request, transfer);
    SetCertificateSecurityOptions(request, transfer);

    attempt.succeeded = SendRequest(request, transfer, attempt);
    storeResult(request, attempt);
    if (!attempt.succeeded) {
        if (attempt.status == 401 || attempt.status == 403 || attempt.status == 407) {
            logLine(request.logger, LogLevelInfo, "%s: Server returned HTTP_STATUS_PROXY_AUTH_REQ code(%ld).", name,
                    static_cast<long>(attempt.status));
            if (request.proxy) {
                // The credentials were set before the first send already; setting them again picks
                // up the current form of the user name.
                SetProxyAuthorizationOptions(request, transfer);
                if (request.proxy->userName) {
                    logLine(request.logger, LogLevelInfo, "%s: retrying send request with credentials", name);
                    attempt.succeeded = SendRequest(request, transfer, attempt);
                    storeResult(request, attempt);
                }
            }
        }
        // Behind a proxy, 401 and 403 are passed on as 407, so the callback cannot tell a server's
        // refusal from the proxy's. Errors in the login range below end as 407 too, and the
        // worker's check for a second pass accepts it.
        if (request.proxy && (attempt.status == 401 || attempt.status == 403))
            attempt.status = 407;
        if (!attempt.succeeded) {
            logLine(request.logger, LogLevelError, "%s: SendRequest failed. Server returned status code %ld.", name,
                    static_cast<long>(attempt.status));
            if (attempt.error == platform::WinError::InternetTimeout)
                attempt.succeeded = true;
            else if (attempt.error >= platform::WinError::InternetIncorrectUserName &&
                     attempt.error <= platform::WinError::InternetLoginFailure)
                attempt.status = 407;
        }
    }
    printHeaders(request, attempt);
    return attempt;
}

// Starts from the system's route and lays the owner's parameters over it, then picks the proxy for
// the URL's scheme. Needs request.proxy to be set, which the caller checks.
void HttpConnection::SetProxyOptions(InternalRequest& request, HttpTransfer& transfer, const Url& url) {
    const ProxyParams& params = *request.proxy;
    HttpProxyRoute route = HttpProxyRoute::fromSystem();
    route.apply(params.connectionFlags, params.proxyServer, params.bypassList);
    const uint32_t error = transfer.setProxy(route.proxyFor(isSecure(url) ? "https" : "http"), route.noProxyList());
    if (error)
        logFailure(request.logger, "MovaroWinToolkit::HttpConnection::SetProxyOptions",
                   "InternetSetOption for proxy params", error);
}

void HttpConnection::SetTimeoutOptions(InternalRequest& request, HttpTransfer& transfer) {
    std::chrono::milliseconds connect = kDefaultConnectTimeout;
    std::chrono::milliseconds receive = kDefaultReceiveTimeout;
    {
        std::lock_guard<std::mutex> lock(timeoutMutex_);
        if (timeout_) {
            connect = *timeout_;
            receive = *timeout_;
        }
    }
    const uint32_t error = transfer.setTimeouts(connect, receive);
    if (error)
        logFailure(request.logger, "MovaroWinToolkit::HttpConnection::SetTimeoutOptions",
                   "InternetSetOption for request timeout", error);
}

bool HttpConnection::InternetConnectAndOpenRequest(InternalRequest& request, HttpTransfer& transfer,
                                                   const Url& url) {
    static const char* const name = "MovaroWinToolkit::HttpConnection::InternetConnectAndOpenRequest";
    // Every request speaks HTTP to the parsed host and port; only the scheme
    // "https" adds TLS.
    std::string path = url.path.value_or(std::string());
    if (path.empty() || path.front() != '/')
        path.insert(0, "/");
    // The URL must come from a successful Parse, because its host and port are read here without a
    // check.
    const std::string target = std::string(isSecure(url) ? "https://" : "http://") + *url.host + ":" +
                               std::to_string(*url.port) + path;
    uint32_t error = transfer.setUrl(target);
    if (error) {
        logFailure(request.logger, name, "InternetConnect", error);
        return false;
    }
    error = transfer.setRequest(request.request.method, request.request.body, request.request.headers,
                                request.cookieApplies ? request.request.ssoCookie : std::string());
    if (error) {
        logFailure(request.logger, name, "HttpOpenRequest", error);
        return false;
    }
    transfer.setResponseLimit(request.request.responseLimit);
    return true;
}

// Needs request.proxy. The alternative user name, if one is chosen, replaces the plain one; the
// password is the same for both. If the request is cancelled while waiting for the lock, the plain
// name is used.
void HttpConnection::SetProxyAuthorizationOptions(InternalRequest& request, HttpTransfer& transfer) {
    static const char* const name = "MovaroWinToolkit::HttpConnection::SetProxyAuthorizationOptions";
    const ProxyParams& params = *request.proxy;
    if (params.userName) {
        std::string userName = *params.userName;
        {
            ConnectionLock lock = lockUnlessCancelled(request);
            if (lock.owns_lock() && alternativeUserName_)
                userName = *alternativeUserName_;
        }
        if (const uint32_t error = transfer.setProxyUserName(userName))
            logFailure(request.logger, name, "InternetSetOption for proxy username", error);
    }
    if (params.password) {
        if (const uint32_t error = transfer.setProxyPassword(*params.password))
            logFailure(request.logger, name, "InternetSetOption for proxy password", error);
    }
}

void HttpConnection::SetCertificateSecurityOptions(InternalRequest& request, HttpTransfer& transfer) {
    // The peer's certificate and host name are always checked, against the
    // system's store or the CA bundle the settings name.
    std::string caFile;
    if (!Settings::instance().readRegistryString(kCaFileValue, caFile))
        caFile.clear();
    if (const uint32_t error = transfer.setCertificateChecks(caFile))
        logFailure(request.logger, "MovaroWinToolkit::HttpConnection::SetCertificateSecurityOptions",
                   "InternetSetOption for INTERNET_OPTION_SECURITY_FLAGS", error);
}

// Performs the transfer and sorts its result into status and error. Only 200 and 201 count as
// success, so even a 204 returns false, with its status set and no error. The attempt is
// overwritten each time, so after a retry it describes the last send alone.
bool HttpConnection::SendRequest(InternalRequest& request, HttpTransfer& transfer, InternalAttempt& attempt) {
    HttpTransfer::Result result = transfer.perform();
    attempt.status = 0;
    attempt.error = result.error;
    attempt.body = std::move(result.body);
    attempt.headers = std::move(result.headers);
    if (result.tooLarge) {
        logLine(request.logger, LogLevelError, "%s: the response is larger than %zu bytes: refused",
                "MovaroWinToolkit::HttpConnection::SendRequest", request.request.responseLimit);
        attempt.status = result.responseCode;
        return false;
    }
    if (result.error == 0) {
        attempt.status = result.responseCode;
        return attempt.status == 200 || attempt.status == 201;
    }
    // A proxy that refuses the tunnel to an https server answers like any
    // other request through it: with its status.
    if (result.responseCode == 0 && result.connectCode >= 300 &&
        result.error != platform::WinError::InternetOperationCancelled) {
        // A tunnel refused with 407 gives status 407 and error 0, which leads the caller into its
        // retry with credentials just as a plain 407 does.
        attempt.status = result.connectCode;
        attempt.error = 0;
        attempt.body.clear();
        return false;
    }
    // A failure after the status line arrived happened while reading the
    // body, which keeps what arrived; anything earlier failed to send.
    if (result.responseCode == 0)
        logFailure(request.logger, "MovaroWinToolkit::HttpConnection::SendRequest", "HttpSendRequest", result.error);
    // The status stays 0 on this path even if a status line had arrived, so the callback gets
    // none, while the error and the partial body are kept in the attempt.
    return false;
}

// Runs once at the end of a pass that got as far as sending, so the headers are those of its last
// send. They are logged through HttpLogMask, not as received.
void HttpConnection::printHeaders(InternalRequest& request, const InternalAttempt& attempt) {
    static const char* const name = "MovaroWinToolkit::HttpConnection::printHeaders";
    if (attempt.headers.empty()) {
        logLine(request.logger, LogLevelWarning, "%s: response from server does not contain HTTP header", name);
        return;
    }
    logLine(request.logger, LogLevelDebug, "%s: HTTP Header:\n%s", name, HttpLogMask::headers(attempt.headers).c_str());
}

}  // namespace MovaroWinToolkit
