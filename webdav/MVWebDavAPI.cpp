/*
 * Carries out WebDAV requests over one current HTTP session. An operation builds the URL, picks
 * the options, attaches the caller's callback and ends in execute(), which performs the request
 * and returns either the response or a mapped error. The mutex guards the session pointer and its
 * number, not the transfers: a running call holds its own reference, so the session can be closed
 * or replaced meanwhile.
 */
#include "webdav/MVWebDavAPI.h"

#include "HTTPClient/MVHTTPError.h"
#include "HTTPClient/MVHTTPGetRequest.h"
#include "HTTPClient/MVHTTPHeadRequest.h"
#include "HTTPClient/MVHTTPSession.h"
#include "HTTPClient/MVHTTPSimplePutRequest.h"
#include "HTTPClient/MVHTTPStreamedPutRequest.h"
#include "HTTPClient/MVWebDAVDeleteRequest.h"
#include "HTTPClient/MVWebDAVMakeCollectionRequest.h"
#include "HTTPClient/MVWebDAVPropFindRequest.h"
#include "settings/MVMusicSettings.h"
#include "settings/Settings.h"
#include "toolkit/PathHelper.h"
#include "toolkit/RouteLogger.h"
#include "webdav/InputStreamProxy.h"
#include "webdav/MVPropFindParser.h"
#include "webdav/Request.h"

#include <new>

namespace {

using WebDav::Error;

struct OrdinaryOptions {
    MVHTTPRequestOptions plain;
    MVHTTPRequestOptions tls;
};

void setCancellation(MVHTTPRequest& http, const WebDav::CancellationFunction& callback) {
    if (!callback)
        return;
    // The transport's own figures are ignored. Any answer other than Continue cancels the
    // transfer.
    http.setTransferCallback([callback](uint64_t, uint64_t) {
        return callback() == MV::CancellationResult::Continue ? MV::CancellationResult::Continue
                                                               : MV::CancellationResult::Cancel;
    });
}

MVHTTPResult failure(Error error) {
    MVHTTPResult result;
    result.error = static_cast<int>(error);
    return result;
}

// A remote path as the path of a URL. Besides spaces, controls, "%" and the
// other unsafe characters, "?", "#" and the backslash are escaped: in a name
// from the watch's listing they would otherwise start a query or a fragment,
// or turn into a separator, and with a ".." before them the request would go to
// another resource (a folder above the one meant).
std::string escapePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    static const std::string unsafe = "\"<>\\^`{|}%?#";
    std::string escaped;
    for (const char c : path) {
        // Without the cast, a byte above 0x7F could be negative where char is signed; it would
        // pass for a control character and index hex below zero. Such bytes go through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || unsafe.find(c) != std::string::npos) {
            // "a b#1" becomes "a%20b%231". The path must come unescaped: an existing "%20" would
            // turn into "%2520".
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

WebDav::Result<uint64_t> MVWebDavAPI::open() {
    // The old session goes first, so if making the new one fails there is none, and requests end
    // with ConnectionFailure until the next open.
    close();
    MVHTTPSessionConfig config;
    config.verifyPeer = false;
    config.useSystemProxy = false;
    config.verbose = Settings::instance().isVerboseHttpLoggingForMusic();
    config.logger = &RouteLogger::instance();
    std::shared_ptr<MVHTTPSession> session;
    try {
        session = std::make_shared<MVHTTPSession>(config);
    } catch (const std::bad_alloc&) {
        return WebDav::Result<uint64_t>::fromError(Error::GeneralFailure);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    session_ = session;
    return WebDav::Result<uint64_t>::fromValue(++sessionNumber_);
}

void MVWebDavAPI::close() {
    std::shared_ptr<MVHTTPSession> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the swap happens under the lock. Joining the worker while holding it would block
        // other callers, and would never finish if the worker itself were waiting for this mutex.
        released.swap(session_);
    }
    // Stops and joins the worker here, unless a call still uses the session.
    released.reset();
}

void MVWebDavAPI::close(uint64_t session) {
    std::shared_ptr<MVHTTPSession> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The number names one particular open: if a second open has returned 5, closing 4 leaves
        // the newer session alone. Zero never closes anything.
        if (session == 0 || session != sessionNumber_)
            return;
        released.swap(session_);
    }
    released.reset();
}

void MVWebDavAPI::reset() {
    if (const std::shared_ptr<MVHTTPSession> session = currentSession())
        session->reset();
}

std::shared_ptr<MVHTTPSession> MVWebDavAPI::currentSession() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_;
}

// The common path of the operations except the streamed PUT, which needs other options and a
// progress callback. The body arguments, if there are any, follow the URL in the constructor of
// the HTTP request.
template <typename HttpRequest, typename WebDavRequest, typename... Body>
MVHTTPResult MVWebDavAPI::send(const WebDavRequest& request, const Body&... body) const {
    HttpRequest http(requestUrl(request), body...);
    http.setOptions(requestOptions(request.psk));
    setCancellation(http, request.callback);
    return execute(http, request);
}

MVHTTPResult MVWebDavAPI::deleteResource(const WebDav::DeleteRequest& request) {
    return send<MVWebDAVDeleteRequest>(request);
}

MVHTTPResult MVWebDavAPI::makeCollection(const WebDav::MakeCollectionRequest& request) {
    return send<MVWebDAVMakeCollectionRequest>(request);
}

MVHTTPResult MVWebDavAPI::putStreamed(const WebDav::StreamedPutRequest& request) {
    const std::shared_ptr<WebDav::InputStreamProxy> stream = request.stream;
    // Opening also sets the proxy's count to zero, so progress starts afresh. If it fails, nothing
    // is sent.
    if (stream && !stream->open())
        return failure(Error::TransferFailed);
    // Destroying the HTTP request closes the stream again.
    MVHTTPStreamedPutRequest http(requestUrl(request), stream);
    http.setOptions(streamedRequestOptions(request.psk));
    if (const WebDav::ProgressFunction progress = request.callback) {
        // Progress is what has been read from the stream, not the transport's figures. The
        // captured pointer keeps the proxy alive as long as the callback.
        http.setTransferCallback([progress, stream](uint64_t, uint64_t) {
            return progress(stream ? stream->bytesRead() : 0) == MV::CancellationResult::Continue
                       ? MV::CancellationResult::Continue
                       : MV::CancellationResult::Cancel;
        });
    }
    return execute(http, request);
}

MVHTTPResult MVWebDavAPI::putSimple(const WebDav::SimplePutRequest& request) {
    return send<MVHTTPSimplePutRequest>(request, request.body);
}

MVHTTPResult MVWebDavAPI::head(const WebDav::HeadRequest& request) {
    return send<MVHTTPHeadRequest>(request);
}

MVHTTPResult MVWebDavAPI::get(const WebDav::GetRequest& request) {
    return send<MVHTTPGetRequest>(request);
}

MVHTTPResult MVWebDavAPI::propFind(const WebDav::PropFindRequest& request) {
    return send<MVWebDAVPropFindRequest>(request, request.body);
}

WebDav::Result<std::vector<WebDav::PropFindEntry>> MVWebDavAPI::parsePropFind(const std::string& baseUrl,
                                                                             const std::vector<char>& body) {
    // The parser compares the base with decoded hrefs, so it needs the base decoded too;
    // "My%20Files" would not match "My Files".
    MVPropFindParser parser(body, MovaroWinToolkit::PathHelper::UrlUnescape(baseUrl));
    return WebDav::Result<std::vector<WebDav::PropFindEntry>>::fromValue(parser.parse());
}

MVHTTPResult MVWebDavAPI::execute(MVHTTPRequest& http, const WebDav::Request& request) const {
    // This reference keeps the session alive until perform() is done, even if close() runs on
    // another thread.
    const std::shared_ptr<MVHTTPSession> session = currentSession();
    if (!session)
        return failure(Error::ConnectionFailure);
    for (const auto& [name, value] : request.headers)
        http.addHeader(name, value);
    std::error_code error;
    if (!session->perform(&http, error))
        return failure(mapHttpError(error, http));
    MVHTTPResult result;
    // The HTTP status is passed on without being judged; error codes are for requests that
    // perform() reports as failed.
    result.response = WebDav::Response{http.responseStatus(), http.responseBody()};
    return result;
}

std::string MVWebDavAPI::requestUrl(const WebDav::Request& request) {
    if (request.path.empty())
        return request.baseUrl;
    // The root of the base URL, so that the path replaces any path of the base.
    std::string url = MovaroWinToolkit::PathHelper::CombineUrl(request.baseUrl, "/");
    // The test for empty comes first because back() on an empty string is undefined.
    if (url.empty() || url.back() != '/')
        return url;
    url.pop_back();
    return url + escapePath(request.path.str());
}

Error MVWebDavAPI::mapHttpError(const std::error_code& error, const MVHTTPRequest& request) {
    // The numbers below have their meaning only in this category; the same value from another one
    // would be misread.
    if (error.category() != httpErrorCategory())
        return Error::GeneralFailure;
    switch (static_cast<MVHTTPError>(error.value())) {
    case MVHTTPError::TransportFailure:
    case MVHTTPError::AccessOrTlsFailure:
        return Error::ConnectionFailure;
    case MVHTTPError::BodyReadFailure:
        return Error::TransferFailed;
    case MVHTTPError::SendFailure:
        // The same failure is reported differently depending on whether the request was sending a
        // body.
        return request.isUpload() ? Error::UploadFailed : Error::TransferFailed;
    case MVHTTPError::Cancelled:
        return Error::Cancelled;
    default:
        return Error::GeneralFailure;
    }
}

int MVWebDavAPI::tlsRequestTimeout() {
    // Stays at 40 unless readDword writes another value.
    uint32_t seconds = 40;
    MVMusicSettings::instance().readDword("requestTimeoutForTLS", seconds);
    return static_cast<int>(seconds);
}

MVHTTPRequestOptions MVWebDavAPI::requestOptions(const std::string& psk) {
    // Both records are made at the first ordinary request of the process, so
    // a changed setting takes effect at the next start.
    static const OrdinaryOptions options{MVHTTPRequestOptions{false, 10, 0, std::string()},
                                         MVHTTPRequestOptions{false, tlsRequestTimeout(), 0, std::string()}};
    // A copy, so that the key of one request does not stay in the shared record for the next. A
    // non-empty key selects the configurable timeout in place of the fixed 10.
    MVHTTPRequestOptions chosen = psk.empty() ? options.plain : options.tls;
    chosen.psk = psk;
    return chosen;
}

MVHTTPRequestOptions MVWebDavAPI::streamedRequestOptions(const std::string& psk) {
    static const MVHTTPRequestOptions options{false, 0, 25, std::string()};
    // Unlike ordinary requests, uploads get the same limits with or without a key.
    MVHTTPRequestOptions chosen = options;
    chosen.psk = psk;
    return chosen;
}
