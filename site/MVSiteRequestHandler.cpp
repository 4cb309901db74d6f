#include "site/MVSiteRequestHandler.h"

#include "net/WinInetProxySettings.h"
#include "servicelink/PipeClientTextLogger.h"
#include "site/ErrorCode.h"
#include "site/SiteTextHelpers.h"
#include "site/WebApiSettings.h"
#include "toolkit/LogMask.h"
#include "toolkit/LogRoute.h"

#include <chrono>

namespace {

const char* const kRequestHandlerTag = "HTTP-Site";
constexpr std::chrono::milliseconds kCheckInterval{500};
// The web API's replies are a few kilobytes; one far beyond that is no reply
// of it and is refused before it is parsed or logged.
constexpr size_t kResponseLimit = 1 << 20;

MVHTTPResult errorResult(int code) {
    MVHTTPResult result;
    result.error = code;
    return result;
}

MVHTTPResult responseResult(unsigned status, const std::string& body) {
    MVHTTPResult result;
    result.response = MVHTTPResult::Response{static_cast<uint16_t>(status), std::vector<char>(body.begin(), body.end())};
    return result;
}

}  // namespace

MVSiteRequestHandler::MVSiteRequestHandler() : connection_(std::make_unique<MovaroWinToolkit::HttpConnection>()) {
    connection_->SetLogger(std::make_shared<PipeClientTextLogger>());
    connection_->SetResponseCallback(
        [this](const std::string& body, const std::optional<unsigned>& status, const std::string&) {
            onResponse(body, status);
        });
    connection_->SetErrorCallback([this](const std::optional<unsigned>& status) { onError(status); });
    applyWebViewProxySettings(*connection_);
}

MVSiteRequestHandler::~MVSiteRequestHandler() = default;

std::string MVSiteRequestHandler::requestUrl(const Site::Request& request) {
    std::string host = Site::WebApiSettings::host();
    if (request.environment >= 1 && request.environment <= 3)
        host = "qa" + std::to_string(request.environment) + host;
    return "https://" + host + request.path;
}

MVHTTPResult MVSiteRequestHandler::perform(const Site::Request& request, const Site::CancellationCheck& check) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (busy_)
        return errorResult(Site::NotCarriedOut);

    MovaroWinToolkit::HttpRequest connectionRequest;
    connectionRequest.url = requestUrl(request);
    if (request.kind == Site::Request::Post) {
        connectionRequest.method = "POST";
        connectionRequest.body.assign(request.body.begin(), request.body.end());
    } else if (request.kind == Site::Request::Get) {
        connectionRequest.method = "GET";
    } else {
        return errorResult(Site::NotCarriedOut);
    }
    connectionRequest.headers = request.headers;
    connectionRequest.responseLimit = kResponseLimit;

    // Headers stay out of the line: they carry the bearer token and the
    // client credential. Secrets in the body are masked before the body is
    // cut to what a line shows, so that a cut never hides a JSON secret from
    // the masking.
    std::string bodyText;
    if (!connectionRequest.body.empty())
        bodyText = "\n" + formatJsonForLog(MV::hidePasswordsInLog(MV::hideSecretsInLog(connectionRequest.body)));
    logInfoFormat("[%s] %s: %s%s", kRequestHandlerTag, connectionRequest.method.c_str(),
                  MV::hidePasswordsInLog(connectionRequest.url).c_str(), bodyText.c_str());

    // The handler stays busy until this call returns: a caller let in between
    // the answer and its reading would send a request of its own and could
    // have its answer read here.
    busy_ = true;
    pending_ = true;
    // Sent without the lock: the connection takes its own lock here, and its
    // worker holds that one while a callback waits for ours.
    lock.unlock();
    connection_->SendRequestAsync(connectionRequest);
    lock.lock();
    const MVHTTPResult result = awaitResult(lock, check);
    busy_ = false;
    return result;
}

MVHTTPResult MVSiteRequestHandler::awaitResult(std::unique_lock<std::mutex>& lock, const Site::CancellationCheck& check) {
    while (pending_) {
        const auto deadline = std::chrono::steady_clock::now() + kCheckInterval;
        if (completed_.wait_until(lock, deadline, [this] { return !pending_; }))
            break;
        if (!check)
            continue;
        // Neither the check nor the cancellation runs under the lock: a
        // callback waiting for it would hold up Cancel.
        lock.unlock();
        const bool cancel = check() == MV::CancellationResult::Cancel;
        if (cancel)
            connection_->Cancel();
        lock.lock();
        if (cancel) {
            pending_ = false;
            return errorResult(Site::Cancelled);
        }
    }

    const unsigned status = status_.value_or(0);
    if (failed_)
        logWarningFormat("[%s] Response error: status code %d", kRequestHandlerTag, static_cast<int>(status));
    else
        logInfoFormat("[%s] Response: %ld:\n%s", kRequestHandlerTag, static_cast<long>(status),
                      replyForLog(responseBody_).c_str());
    return resultFor(status, !failed_, responseBody_);
}

MVHTTPResult MVSiteRequestHandler::resultFor(unsigned status, bool delivered, const std::string& body) {
    if (delivered)
        return status == 0 ? errorResult(Site::NotCarriedOut) : responseResult(status, body);
    if (status == 400 || status == 401)
        return responseResult(status, body);
    if (status == 403 || status == 407)
        return responseResult(403, body);
    return errorResult(Site::NotCarriedOut);
}

void MVSiteRequestHandler::onResponse(const std::string& body, const std::optional<unsigned>& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = false;
    status_ = status;
    responseBody_ = body;
    pending_ = false;
    completed_.notify_all();
}

void MVSiteRequestHandler::onError(const std::optional<unsigned>& status) {
    // Read before taking the lock, which is always taken after the
    // connection's own.
    const std::optional<std::string> body = connection_->GetLastResponseHeaders();
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    status_ = status;
    responseBody_ = body.value_or(std::string());
    pending_ = false;
    completed_.notify_all();
}
