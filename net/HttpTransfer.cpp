/*
 * Runs a single HTTP exchange on a libcurl easy handle and translates its outcome into
 * WinInet-style error codes. The setters store options on the handle and return 0 or the first
 * error; perform then blocks until the exchange ends. Meanwhile libcurl calls back into Internal,
 * which gathers body and headers, watches the cancel flag and enforces the silence time-out and
 * the size limit. The callbacks can only abort, so they leave flags behind from which perform
 * tells a time-out or an oversized body from other failures. Check isOpen before using the handle.
 */
#include "net/HttpTransfer.h"

#include "platform/ErrorText.h"

#include <boost/algorithm/string/predicate.hpp>

#include <curl/curl.h>


namespace MovaroWinToolkit {
namespace {

// libcurl wants its global set-up once per process before any thread uses it.
void initialiseLibrary() {
    // A function-local static is constructed once even when several threads arrive together; the
    // others wait until it is done. Its destructor undoes the set-up at process exit.
    struct Global {
        Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
        ~Global() { curl_global_cleanup(); }
    };
    static Global global;
}

uint32_t internetErrorFor(CURLcode code) {
    using namespace platform::WinError;
    switch (code) {
    case CURLE_OK: return Success;
    case CURLE_OPERATION_TIMEDOUT: return InternetTimeout;
    case CURLE_COULDNT_RESOLVE_HOST: return InternetNameNotResolved;
    case CURLE_COULDNT_RESOLVE_PROXY: return InternetProxyServerUnreachable;
    case CURLE_COULDNT_CONNECT: return InternetCannotConnect;
    case CURLE_URL_MALFORMAT: return InternetInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return InternetUnrecognizedScheme;
    case CURLE_ABORTED_BY_CALLBACK: return InternetOperationCancelled;
    case CURLE_PEER_FAILED_VERIFICATION: return InternetInvalidCa;
    case CURLE_SSL_CACERT_BADFILE: return InternetInvalidCa;
    case CURLE_SSL_CERTPROBLEM: return InternetSecInvalidCert;
    case CURLE_SSL_CONNECT_ERROR: return InternetSecurityChannelError;
    case CURLE_SEND_ERROR: return InternetConnectionReset;
    case CURLE_RECV_ERROR: return InternetConnectionReset;
    case CURLE_PARTIAL_FILE: return InternetConnectionAborted;
    case CURLE_GOT_NOTHING: return HttpInvalidServerResponse;
    case CURLE_WEIRD_SERVER_REPLY: return HttpInvalidServerResponse;
    case CURLE_TOO_MANY_REDIRECTS: return HttpRedirectFailed;
    case CURLE_LOGIN_DENIED: return InternetLoginFailure;
    case CURLE_OUT_OF_MEMORY: return NotEnoughMemory;
    // The write error caused by onBody refusing data ends up here, as does an exceeded file size;
    // perform replaces both with its own code.
    default: return InternetInternalError;
    }
}

// The first failure of a run of settings, or 0.
uint32_t firstError(std::initializer_list<CURLcode> results) {
    // The calls in the braces have all run by now, so a failure does not keep later settings from
    // being applied; it only decides which error is reported.
    for (CURLcode result : results) {
        if (result != CURLE_OK)
            return internetErrorFor(result);
    }
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct HttpTransfer::Internal {
    explicit Internal(const std::atomic<bool>& flag) : cancelled(flag) {}

    // A reference to the caller's flag, which must outlive the transfer; another thread may set it
    // while perform runs.
    const std::atomic<bool>& cancelled;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, ListDeleter> headerList;
    std::string body;
    std::string headers;
    // The silence time-out: how long a connected transfer may go without a
    // byte moving either way.
    std::chrono::milliseconds silence{0};
    bool connected = false;
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool timedOut = false;
    size_t responseLimit = 0;
    bool tooLarge = false;

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* internal = static_cast<Internal*>(self);
        // With the limit set before perform, the stored body never exceeds it, so the subtraction
        // cannot wrap. With a limit of 100 and 90 bytes held, a piece of 10 is taken and one of 11
        // stops the exchange.
        const size_t bytes = size * count;
        // Returning less than was handed over makes libcurl stop the exchange.
        if (internal->responseLimit != 0 && bytes > internal->responseLimit - internal->body.size()) {
            internal->tooLarge = true;
            return 0;
        }
        internal->body.append(data, bytes);
        return bytes;
    }

    // Only the final response's headers are kept: a redirection or a proxy
    // tunnel starts a new block with its own status line.
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* internal = static_cast<Internal*>(self);
        // The data is not null-terminated, so the length is checked before five bytes are read.
        if (size * count >= 5 && std::string(data, 5) == "HTTP/")
            internal->headers.clear();
        internal->headers.append(data, size * count);
        return size * count;
    }

    // Called once the connection stands (new or reused, tunnel and TLS
    // included), before the request goes out: the silence clock starts.
    static int onConnected(void* self, char*, char*, int, int) {
        auto* internal = static_cast<Internal*>(self);
        internal->connected = true;
        internal->lastActivity = std::chrono::steady_clock::now();
        return CURL_PREREQFUNC_OK;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* internal = static_cast<Internal*>(self);
        // A non-zero return makes libcurl abort. It calls this about once a second when nothing
        // moves, so a cancellation or time-out can take effect that much late.
        if (internal->cancelled)
            return 1;
        if (internal->silence.count() <= 0)
            return 0;
        // A trickle of bytes is activity: libcurl's own low-speed limit
        // averages over seconds and lets a stalled reply run on far longer.
        const auto now = std::chrono::steady_clock::now();
        // Until the connection stands, each call restarts the clock, which leaves that phase to
        // the connect time-out. Afterwards only a changed byte count does, in either direction.
        if (!internal->connected || down != internal->lastDown || up != internal->lastUp) {
            internal->lastDown = down;
            internal->lastUp = up;
            internal->lastActivity = now;
            return 0;
        }
        // With a silence of 30 s and the last byte at 10 s, a call at 39 s lets the transfer go on
        // and one at 40 s ends it.
        if (now - internal->lastActivity < internal->silence)
            return 0;
        internal->timedOut = true;
        return 1;
    }
};

HttpTransfer::HttpTransfer(const std::atomic<bool>& cancelled) : internal_(std::make_unique<Internal>(cancelled)) {
    initialiseLibrary();
    internal_->easy.reset(curl_easy_init());
    CURL* easy = internal_->easy.get();
    if (!easy)
        return;
    // Keeps libcurl from using signals for its time-outs, which is not safe in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Internal::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, internal_.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Internal::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, internal_.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Internal::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, internal_.get());
    // Progress reports are off by default; without this line onProgress would not run, and neither
    // cancellation nor the silence time-out would work.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Internal::onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, internal_.get());
}

HttpTransfer::~HttpTransfer() = default;

bool HttpTransfer::isOpen() const {
    return internal_->easy != nullptr;
}

uint32_t HttpTransfer::setAgent(const std::string& agent) {
    return firstError({curl_easy_setopt(internal_->easy.get(), CURLOPT_USERAGENT, agent.c_str())});
}

uint32_t HttpTransfer::setProxy(const std::string& proxyUrl, const std::string& noProxyList) {
    CURL* easy = internal_->easy.get();
    // Empty strings, set explicitly, also keep libcurl from reading the
    // proxy variables of the environment.
    return firstError({curl_easy_setopt(easy, CURLOPT_PROXY, proxyUrl.c_str()),
                       curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxyList.c_str())});
}

uint32_t HttpTransfer::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds silence) {
    // libcurl does not know this value; onProgress enforces it, and zero or less turns it off.
    internal_->silence = silence;
    return firstError(
        {curl_easy_setopt(internal_->easy.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()))});
}

uint32_t HttpTransfer::setUrl(const std::string& url) {
    CURL* easy = internal_->easy.get();
    return firstError({curl_easy_setopt(easy, CURLOPT_URL, url.c_str()),
                       curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"),
                       curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L),
                       curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")});
}

uint32_t HttpTransfer::setRequest(const std::string& method, const std::string& body,
                                  const std::map<std::string, std::string>& headers, const std::string& cookie) {
    CURL* easy = internal_->easy.get();
    uint32_t error = 0;
    // A GET with a body falls through to the last branch, where it is set up like a POST and then
    // renamed by the custom method. A DELETE without a body gets the custom method alone.
    if (boost::iequals(method, "GET") && body.empty()) {
        error = firstError({curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L)});
    } else if (boost::iequals(method, "HEAD")) {
        error = firstError({curl_easy_setopt(easy, CURLOPT_NOBODY, 1L)});
    } else {
        // The size has to be set before the copy: libcurl then copies exactly that many bytes,
        // zero bytes included, instead of stopping at the first one. An empty POST or PUT still
        // comes here so that it declares a length of 0.
        if (!body.empty() || boost::iequals(method, "POST") || boost::iequals(method, "PUT"))
            error = firstError(
                {curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())),
                 curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.data())});
        // A plain POST keeps libcurl's handling of redirections after a POST.
        if (!error && method != "POST")
            error = firstError({curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str())});
    }
    if (error)
        return error;

    curl_slist* list = nullptr;
    bool hasAccept = false;
    bool hasContentType = false;
    bool complete = true;
    // A failed append returns null and leaves the old list intact, so list keeps its value and can
    // still be freed; complete remembers the failure.
    auto append = [&](const std::string& line) {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        complete = complete && longer != nullptr;
        if (longer)
            list = longer;
    };
    for (const auto& header : headers) {
        hasAccept = hasAccept || boost::iequals(header.first, "accept");
        hasContentType = hasContentType || boost::iequals(header.first, "content-type");
        // "Name;" is libcurl's way of sending a header with an empty value.
        append(header.second.empty() ? header.first + ";" : header.first + ": " + header.second);
    }
    if (!hasAccept)
        append("Accept:");
    // A body goes out with the content type its caller named, or with none:
    // libcurl would otherwise label every POST as a form.
    if (!hasContentType)
        append("Content-Type:");
    // A name with nothing after the colon removes libcurl's own header. Without this, larger
    // bodies could wait for a "100 Continue" that some servers never send.
    append("Expect:");
    // libcurl keeps only a pointer to the list, so it has to live until the transfer is over.
    // Taking ownership before the check also frees an incomplete list.
    internal_->headerList.reset(list);
    if (!complete)
        return internetErrorFor(CURLE_OUT_OF_MEMORY);
    error = firstError({curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list)});
    if (!error && !cookie.empty())
        error = firstError({curl_easy_setopt(easy, CURLOPT_COOKIE, cookie.c_str())});
    return error;
}

uint32_t HttpTransfer::setProxyUserName(const std::string& userName) {
    CURL* easy = internal_->easy.get();
    // Name and password are separate options, so a colon in the name does not split it.
    // CURLAUTH_ANY lets libcurl choose among the methods the proxy offers.
    return firstError({curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, userName.c_str()),
                       curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY))});
}

uint32_t HttpTransfer::setProxyPassword(const std::string& password) {
    return firstError({curl_easy_setopt(internal_->easy.get(), CURLOPT_PROXYPASSWORD, password.c_str())});
}

uint32_t HttpTransfer::setCertificateChecks(const std::string& caFile) {
    CURL* easy = internal_->easy.get();
    // The value 2 requires the certificate to match the host name, in addition to the chain check
    // of the first option. An empty caFile leaves libcurl's default trust store in place.
    uint32_t error = firstError(
        {curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L), curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L)});
    if (!error && !caFile.empty())
        error = firstError({curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str())});
    return error;
}

void HttpTransfer::setResponseLimit(size_t bytes) {
    // onBody applies this to the bytes that really arrive, which covers replies that declare no
    // length.
    internal_->responseLimit = bytes;
    // A declared length over the limit is refused before any of the body comes.
    if (bytes != 0)
        curl_easy_setopt(internal_->easy.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bytes));
}

HttpTransfer::Result HttpTransfer::perform() {
    CURL* easy = internal_->easy.get();
    // Clears what an earlier run left, since a stale flag would misreport this one and old byte
    // counts would distort the silence check.
    internal_->body.clear();
    internal_->headers.clear();
    internal_->timedOut = false;
    internal_->tooLarge = false;
    internal_->connected = false;
    internal_->lastDown = 0;
    internal_->lastUp = 0;
    internal_->lastActivity = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(easy);
    long responseCode = 0;
    long connectCode = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    // The proxy's answer to CONNECT is kept apart from the server's status: a tunnel refused with
    // 407 shows up here even though no server replied.
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);

    Result result;
    // A silence time-out reaches libcurl as an abort by callback, which would translate to a
    // cancellation, so the flag is consulted first. The body received so far stays in the result.
    result.error = internal_->timedOut ? platform::WinError::InternetTimeout : internetErrorFor(code);
    result.responseCode = static_cast<unsigned>(responseCode);
    result.connectCode = static_cast<unsigned>(connectCode);
    result.body = std::move(internal_->body);
    result.headers = std::move(internal_->headers);
    // The flag covers a body that outgrew the limit on arrival, the code one whose declared length
    // was already too long. Both drop the partial body, so a caller never gets a truncated one for
    // this reason.
    result.tooLarge = internal_->tooLarge || code == CURLE_FILESIZE_EXCEEDED;
    if (result.tooLarge) {
        result.error = platform::WinError::HttpInvalidServerResponse;
        result.body.clear();
    }
    return result;
}

}  // namespace MovaroWinToolkit
