/*
 * Runs requests one after another on a single libcurl easy handle and translates the outcome into
 * MVHTTPError. perform() makes the handle when there is none, resets it, has setupRequest() apply
 * the session's options, the proxy and the request's own prepare(), and then runs the transfer.
 * Meanwhile writeCallback() gathers the body in responseBuffer_, which goes to the request only
 * when libcurl reports success. Options and buffers are wiped after each request, but the handle
 * stays until finish() or the destructor.
 */
#include "HTTPClient/MVCurlSession.h"

#include "HTTPClient/HttpLog.h"
#include "HTTPClient/MVHTTPRequest.h"
#include "HTTPClient/PskCallbacks.h"
#include "platform/SystemProxy.h"
#include "toolkit/ProxyServerList.h"
#include "toolkit/WholeNumber.h"

namespace {

// Call it only with a failure: CURLE_OK would land in the default and read as TransportFailure. A
// timeout, CURLE_OPERATION_TIMEDOUT, ends up there too.
MVHTTPError mapCurlError(CURLcode code) {
    switch (code) {
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_SSL_CONNECT_ERROR:
        return MVHTTPError::AccessOrTlsFailure;
    case CURLE_ABORTED_BY_CALLBACK:
        return MVHTTPError::Cancelled;
    case CURLE_READ_ERROR:
        return MVHTTPError::BodyReadFailure;
    case CURLE_SEND_ERROR:
        return MVHTTPError::SendFailure;
    default:
        return MVHTTPError::TransportFailure;
    }
}

// Keeps empty pieces and returns at least one, so front() on the result is valid: "a::b" cut at
// ':' gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        // When no separator is left, end is npos and substr() clamps the huge length to the rest
        // of the text.
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// The URL's scheme, empty when it names none.
std::string schemeOf(const std::string& url) {
    const std::string::size_type schemeEnd = url.find("://");
    return schemeEnd == std::string::npos ? std::string() : url.substr(0, schemeEnd);
}

}  // namespace

MVCurlSession::MVCurlSession(const MVHTTPSessionConfig& config)
    : verifyPeer_(config.verifyPeer),
      useSystemProxy_(config.useSystemProxy),
      verbose_(config.verbose),
      logger_(config.logger) {}

MVCurlSession::~MVCurlSession() {
    if (handle_)
        curl_easy_cleanup(handle_);
}

// Without a handle this does nothing, so a second call in a row logs nothing. The null handle_
// makes the next perform() start a new session.
void MVCurlSession::finish() {
    if (!handle_)
        return;
    httpLog(logger_, "[%s] Finishing session...", "HTTP");
    if (verbose_)
        httpLog(logger_, "[%s] Finishing session...", "CURL");
    curl_easy_cleanup(handle_);
    handle_ = nullptr;
}

MVHTTPError MVCurlSession::perform(MVHTTPRequest* request) {
    if (!request)
        return MVHTTPError::Success;

    if (!handle_) {
        handle_ = curl_easy_init();
        if (!handle_) {
            httpLog(logger_, "[%s] Could not setup request %s: %d", "HTTP", request->describe().c_str(),
                    static_cast<int>(MVHTTPError::RequestNotSetUp));
            return MVHTTPError::RequestNotSetUp;
        }
        httpLog(logger_, "[%s] ------------------------------------", "HTTP");
        httpLog(logger_, "[%s] New session", "HTTP");
        if (verbose_) {
            httpLog(logger_, "[%s] ------------------------------------", "CURL");
            httpLog(logger_, "[%s] New session", "CURL");
        }
    }

    // The reset clears the options but keeps live connections, so nothing set for an earlier
    // request affects this one while its connection can still be reused.
    curl_easy_reset(handle_);
    responseBuffer_.clear();

    MVHTTPError result = MVHTTPError::Success;
    if (setupRequest(*request) != CURLE_OK) {
        httpLog(logger_, "[%s] Could not setup request %s: %d", "HTTP", request->describe().c_str(),
                static_cast<int>(MVHTTPError::RequestNotSetUp));
        result = MVHTTPError::RequestNotSetUp;
    } else {
        httpLog(logger_, "[%s] Request: %s", "HTTP", request->describe().c_str());
        // Blocks until the transfer ends; the write, read, progress and debug callbacks run on
        // this thread in the meantime.
        const CURLcode code = curl_easy_perform(handle_);
        double totalTime = 0;
        curl_easy_getinfo(handle_, CURLINFO_TOTAL_TIME, &totalTime);
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
            if (verbose_)
                httpLog(logger_, "[%s] Request finished: total time = %.3f", "CURL", totalTime);
            httpLog(logger_, "[%s] Response: %ld <length = %lu, time = %.3f>", "HTTP", status,
                    static_cast<unsigned long>(responseBuffer_.size()), totalTime);
            // A failed transfer skips this, so the part of a body received before the failure is
            // dropped.
            request->setResponse(static_cast<uint16_t>(status), responseBuffer_);
        } else {
            result = mapCurlError(code);
            httpLog(logger_, "[%s] Response: error = %d time = %.3f>", "HTTP", static_cast<int>(code), totalTime);
        }
    }

    // The handle still points to the request, its header list and the key text. It must let go of
    // them before the key is freed here and before the caller, once this returns, may destroy the
    // request.
    curl_easy_reset(handle_);
    responseBuffer_.clear();
    sslContextData_.reset();
    return result;
}

// perform() has just reset the handle, so an option not set here or in prepare() has libcurl's
// default. The &&-like chains of || stop at the first option refused, and its code is returned.
CURLcode MVCurlSession::setupRequest(MVHTTPRequest& request) {
    CURLcode result;
    // CURLOPT_NOSIGNAL keeps libcurl from using signals, which it must not do when transfers run
    // on one thread of a multi-threaded program.
    if ((result = curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &MVCurlSession::writeCallback)) != CURLE_OK ||
        (result = curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this)) != CURLE_OK ||
        (result = curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L)) != CURLE_OK)
        return result;

    const std::string psk = request.options().psk;
    // Verification is off only where the pre-shared key authenticates the
    // watch; any other TLS peer must show a valid certificate.
    const bool verify = verifyPeer_ || psk.empty();
    // A key with verifyPeer_ false gives 0 and 0; no key, or verifyPeer_ true, gives 2 and 1,
    // where 2 makes libcurl match the host name against the certificate.
    if ((result = curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L)) != CURLE_OK ||
        (result = curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L)) != CURLE_OK)
        return result;

    if (!psk.empty()) {
        // libcurl hands the callback a bare pointer to this string, so the string has to live
        // until the transfer is over.
        sslContextData_ = std::make_unique<std::string>(psk);
        // TLS 1.2 exactly: with a later version allowed, a server with any
        // certificate and no key could complete a handshake.
        if ((result = curl_easy_setopt(handle_, CURLOPT_SSLVERSION,
                                       CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2)) != CURLE_OK ||
            (result = curl_easy_setopt(handle_, CURLOPT_SSL_CIPHER_LIST, "ECDHE-PSK-AES128-CBC-SHA256")) != CURLE_OK ||
            (result = curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback)) != CURLE_OK ||
            (result = curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, sslContextData_.get())) != CURLE_OK)
            return result;
    }

    if ((result = setupProxy(request.url())) != CURLE_OK)
        return result;

    if (verbose_) {
        curl_easy_setopt(handle_, CURLOPT_DEBUGFUNCTION, &MVCurlSession::debugCallback);
        curl_easy_setopt(handle_, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(handle_, CURLOPT_VERBOSE, 1L);
        request.setLogger(logger_);
    } else {
        request.setLogger(nullptr);
    }

    // Dispatches to the request's own class, which adds the URL, headers, limits and method to the
    // options above.
    return request.prepare(handle_);
}

// Chooses the proxy by the URL's scheme and sets host and port separately: "myproxy:8080" is cut
// at the first colon into the host "myproxy" and the port 8080.
CURLcode MVCurlSession::setupProxy(const std::string& url) {
    std::string proxy;
    if (useSystemProxy_)
        if (std::optional<platform::SystemProxy::Snapshot> system = platform::SystemProxy::query())
            proxy = MovaroWinToolkit::ProxyServerList::serverFor(system->proxyServer, schemeOf(url));
    // No proxy chosen means a direct connection, whatever the environment says.
    if (proxy.empty())
        return curl_easy_setopt(handle_, CURLOPT_PROXY, "");

    const std::string::size_type colon = proxy.find(':');
    if (colon == std::string::npos)
        return curl_easy_setopt(handle_, CURLOPT_PROXY, proxy.c_str());
    CURLcode result = curl_easy_setopt(handle_, CURLOPT_PROXY, proxy.substr(0, colon).c_str());
    if (result != CURLE_OK)
        return result;
    // Only the text up to a further colon counts as the port: "8080:x" gives "8080".
    const std::string portText = split(proxy.substr(colon + 1), ':').front();
    long port = 0;
    // An unusable port is no error: the host set above stays in force with libcurl's default proxy
    // port.
    if (!MovaroWinToolkit::WholeNumber::parse(portText, port) || port < 0)
        return CURLE_OK;
    return curl_easy_setopt(handle_, CURLOPT_PROXYPORT, port);
}

// libcurl calls this for each piece that arrives, so the body grows by appending. Returning fewer
// bytes than were handed over would end the transfer with CURLE_WRITE_ERROR.
size_t MVCurlSession::writeCallback(char* data, size_t size, size_t count, void* session) {
    auto* self = static_cast<MVCurlSession*>(session);
    if (self)
        self->responseBuffer_.insert(self->responseBuffer_.end(), data, data + size * count);
    return size * count;
}

// The text is not null-terminated, hence the explicit length. Each line becomes a log entry of its
// own, and a trailing newline yields one more, empty entry.
int MVCurlSession::debugCallback(CURL*, curl_infotype, char* text, size_t length, void* session) {
    auto* self = static_cast<MVCurlSession*>(session);
    if (!self || !self->logger_)
        return 0;
    for (const std::string& piece : split(std::string(text, length), '\n'))
        httpLog(self->logger_, "[%s] %s", "CURL", piece.c_str());
    return 0;
}
