/*
 * Sends WebDAV requests one at a time over a shared connection and keeps an idle session alive.
 * Each operation builds a request, attaches a guarded callback and gives send() a lambda that
 * makes the native call. send() holds requestLock throughout, lets sendWithRetries() open the
 * transport, repeat failed attempts and translate statuses, then re-arms or cancels the heartbeat.
 * The closed flag has its own stateLock, so a close can be noticed while a request is still
 * running.
 */
#include "webdav/BasicSender.h"

#include "toolkit/LogRoute.h"
#include "webdav/HeartbeatLoop.h"
#include "webdav/InputStreamProxy.h"
#include "webdav/NativeAPI.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

namespace WebDav {

namespace {

// The folder the heartbeat and the end of a session ask about.
const char* const kMusicRoot = "/personal";

// How long a cancelled TLS transfer waits after its reset before it returns.
const std::chrono::milliseconds kPauseAfterCancelledTls(500);
const uint16_t kInsufficientStorage = 507;

// Failures found here travel in the same integer field as those of the native layer, so hasError()
// and errorOf() treat both alike.
MVHTTPResult senderFailure(Error error) {
    MVHTTPResult result;
    result.error = static_cast<int>(error);
    return result;
}

bool hasError(const MVHTTPResult& result, Error error) {
    return result.error && *result.error == static_cast<int>(error);
}

template <typename T>
Result<T> errorOf(const MVHTTPResult& result) {
    // Call only with an error set; the optional is dereferenced unchecked.
    return Result<T>::fromError(static_cast<Error>(*result.error));
}

}  // namespace

// The sender has to be owned by a shared_ptr, because send() calls shared_from_this() when it
// schedules a ping.
Connection::BasicSender::BasicSender(const std::shared_ptr<SharedData>& shared)
    : shared_(shared), heartbeat_(HeartbeatLoop::create()) {}

Connection::BasicSender::~BasicSender() {
    heartbeat_->stop();
}

RequestOptions Connection::BasicSender::defaultOptions() const {
    return RequestOptions{NoConnectionHeaders, 20, 3};
}

Result<std::vector<PropFindEntry>> Connection::BasicSender::propFind(const Path& path, uint8_t depth,
                                                                     int propertyFlags,
                                                                     const CancellationFunction& cancellation) {
    PropFindRequest request(shared_->url, path);
    request.body = propFindDocument(propertyFlags);
    request.setHeader("Depth", std::to_string(static_cast<unsigned>(depth)));
    request.setHeader("Content-Type", "application/xml; charset=UTF-8");
    request.callback = guard(cancellation);
    // The lambda can hold the local request by reference because send() runs it, once per attempt,
    // before returning.
    const MVHTTPResult result =
        send(request, defaultOptions(), [&request](NativeAPI& api) { return api.propFind(request); });
    if (result.error)
        return errorOf<std::vector<PropFindEntry>>(result);
    // The response can be dereferenced here: send() returns without an error only when it has a
    // 2xx response.
    return shared_->nativeApi->parsePropFind(request.baseUrl, result.response->body);
}

Result<Response> Connection::BasicSender::get(const Path& path, const CancellationFunction& cancellation) {
    GetRequest request(shared_->url, path);
    request.callback = guard(cancellation);
    const MVHTTPResult result =
        send(request, defaultOptions(), [&request](NativeAPI& api) { return api.get(request); });
    if (result.error)
        return errorOf<Response>(result);
    return Result<Response>::fromValue(*result.response);
}

Result<bool> Connection::BasicSender::head(const Path& path, const CancellationFunction& cancellation) {
    HeadRequest request(shared_->url, path);
    request.callback = guard(cancellation);
    const MVHTTPResult result =
        send(request, defaultOptions(), [&request](NativeAPI& api) { return api.head(request); });
    if (result.error)
        return errorOf<bool>(result);
    // The value is true for any 2xx answer; a missing resource arrives as the error NotFound, not
    // as false.
    return Result<bool>::fromValue(true);
}

Result<uint64_t> Connection::BasicSender::putStreamed(const Path& path, const std::shared_ptr<MV::InputStream>& stream,
                                                      const ProgressFunction& progress) {
    StreamedPutRequest request(shared_->url, path);
    request.stream = InputStreamProxy::create(stream);
    request.callback = guard(progress);
    // answered() is called after each attempt that got a response, whatever its status: even a 503
    // counts, because the status is judged only after the lambda returns.
    const MVHTTPResult result = send(request, defaultOptions(), [&request](NativeAPI& api) {
        MVHTTPResult attempt = api.putStreamed(request);
        if (!attempt.error && attempt.response && request.stream)
            request.stream->answered();
        return attempt;
    });
    if (result.error)
        return errorOf<uint64_t>(result);
    return Result<uint64_t>::fromValue(request.stream ? request.stream->bytesRead() : 0);
}

Result<> Connection::BasicSender::putSimple(const Path& path, const std::vector<char>& bytes,
                                            const CancellationFunction& cancellation) {
    SimplePutRequest request(shared_->url, path);
    request.body = bytes;
    request.callback = guard(cancellation);
    const MVHTTPResult result =
        send(request, defaultOptions(), [&request](NativeAPI& api) { return api.putSimple(request); });
    return result.error ? errorOf<void>(result) : Result<>();
}

Result<> Connection::BasicSender::makeCollection(const Path& path, const CancellationFunction& cancellation) {
    MakeCollectionRequest request(shared_->url, path);
    request.callback = guard(cancellation);
    const MVHTTPResult result =
        send(request, defaultOptions(), [&request](NativeAPI& api) { return api.makeCollection(request); });
    return result.error ? errorOf<void>(result) : Result<>();
}

Result<> Connection::BasicSender::deleteResource(const Path& path, const CancellationFunction& cancellation) {
    DeleteRequest request(shared_->url, path);
    request.callback = guard(cancellation);
    const MVHTTPResult result =
        send(request, defaultOptions(), [&request](NativeAPI& api) { return api.deleteResource(request); });
    return result.error ? errorOf<void>(result) : Result<>();
}

Result<> Connection::BasicSender::ping() {
    // In this mode send() answers Cancelled without using the network once the session is no
    // longer alive.
    return headOfMusicRoot(KeepWhileSessionAlive);
}

Result<> Connection::BasicSender::headOfMusicRoot(int keepAliveMode) {
    RequestOptions options = defaultOptions();
    options.keepAliveMode = keepAliveMode;
    // One attempt only, so a lost connection is reported at once instead of being tried again.
    options.attempts = 1;
    HeadRequest request(shared_->url, Path(kMusicRoot));
    // Even without a caller's function the guard still cancels when the connection is closed.
    request.callback = guard(CancellationFunction());
    const MVHTTPResult result = send(request, options, [&request](NativeAPI& api) { return api.head(request); });
    return result.error ? errorOf<void>(result) : Result<>();
}

void Connection::BasicSender::endHeartbeat() {
    // Waits for a running request, so a ping which that request has just scheduled is cancelled
    // here too. With sessionEnded_ set, send() cannot make the session alive again.
    std::lock_guard<std::recursive_mutex> lock(shared_->requestLock);
    sessionEnded_ = true;
    sessionAlive_ = false;
    heartbeat_->cancel();
}

MVHTTPResult Connection::BasicSender::send(Request& request, const RequestOptions& options, const NativeCall& call) {
    // Covers the whole request with its retries, so requests and pings do not overlap. Being
    // recursive, it lets a callback on the same thread send another request.
    std::lock_guard<std::recursive_mutex> lock(shared_->requestLock);
    if (options.keepAliveMode == KeepWhileSessionAlive && !sessionAlive_) {
        heartbeat_->cancel();
        return senderFailure(Error::Cancelled);
    }

    const MVHTTPResult result = sendWithRetries(request, options, call);

    const bool keepAlive =
        options.keepAliveMode == KeepConnection || options.keepAliveMode == KeepWhileSessionAlive;
    // Only transport and server failures count as a lost connection. A 404 shows that the server
    // still answers, so the heartbeat goes on.
    const bool lost = hasError(result, Error::CommunicationFailure) || hasError(result, Error::ConnectionFailure) ||
                      hasError(result, Error::ServerFailure);
    // A request in any other mode also leaves the session not alive and cancels the pending ping.
    sessionAlive_ = keepAlive && !lost && !sessionEnded_;
    if (!sessionAlive_) {
        heartbeat_->cancel();
    } else {
        // The ping holds this sender until it runs or is replaced.
        const auto self = std::static_pointer_cast<BasicSender>(shared_from_this());
        // Half the timeout, so that a ping comes before it runs out: 20 seconds give 10000 ms. The
        // division drops fractions, so 15 seconds give 7000 ms.
        const uint64_t intervalMs = static_cast<uint64_t>(options.keepAliveTimeoutSeconds / 2) * 1000;
        heartbeat_->schedule([self] { return self->ping(); }, intervalMs);
    }
    return result;
}

MVHTTPResult Connection::BasicSender::sendWithRetries(Request& request, const RequestOptions& options,
                                                      const NativeCall& call) {
    // Returned as it is when the options allow no attempt.
    MVHTTPResult result = senderFailure(Error::GeneralFailure);
    for (int attempt = 0; attempt < options.attempts;) {
        // Asked before each attempt, so a close during an earlier one ends the retries.
        if (!initialise())
            return senderFailure(Error::ConnectionFailure);
        request.psk = shared_->psk;

        // The same request object serves all attempts, so the path check and the keep-alive
        // headers belong to the first one only. The counter goes up here because the loop header
        // does not advance it.
        if (attempt++ == 0) {
            if (request.path.empty())
                return senderFailure(Error::NotFound);
            addKeepAliveHeaders(request, options);
        }
        if (const std::optional<Error> error = request.cancellationError())
            return senderFailure(*error);

        // A 503 becomes ServerFailure and is tried again; 507 and statuses below 500 leave the
        // loop and are translated after it.
        result = call(*shared_->nativeApi);
        // A watch out of room answers so again at once; the connection is sound.
        if (!result.error && result.response && result.response->status >= 500 &&
            result.response->status != kInsufficientStorage)
            result = senderFailure(Error::ServerFailure);

        // The next attempt follows without a pause; when none is left, this failure is the result.
        if (hasError(result, Error::ConnectionFailure) || hasError(result, Error::ServerFailure))
            continue;
        // A non-empty psk marks the connection as TLS; a cancelled plain transfer needs neither
        // the reset nor the pause. The pause is spent holding requestLock, so the next request
        // waits for it as well.
        if (hasError(result, Error::Cancelled) && !request.psk.empty()) {
            // A TLS transfer aborted mid-way leaves the connection unusable.
            shared_->nativeApi->reset();
            std::this_thread::sleep_for(kPauseAfterCancelledTls);
        }
        break;
    }

    if (result.error)
        return result;
    // A native call that reports neither an error nor a response counts as a general failure.
    if (!result.response)
        return senderFailure(Error::GeneralFailure);
    const uint16_t status = result.response->status;
    if (status == kInsufficientStorage)
        return senderFailure(Error::InsufficientStorage);
    // Redirects are not followed here: 301 and 403 both become HttpFailure, while 204 passes as
    // success.
    if (status < 200 || status > 299)
        return senderFailure(status == 404 ? Error::NotFound : Error::HttpFailure);
    return result;
}

bool Connection::BasicSender::initialise() {
    {
        // The lock is released before open(), so callbacks and a close need not wait for a slow
        // opening. The caller's requestLock keeps two requests from opening at once.
        std::lock_guard<std::recursive_mutex> lock(shared_->stateLock);
        if (shared_->closed)
            return false;
        if (shared_->initialised)
            return true;
    }

    Result<uint64_t> opened;
    // An exception becomes an ordinary failed opening, so it takes the same path as an error
    // result.
    try {
        opened = shared_->nativeApi->open();
    } catch (const std::exception& exception) {
        logErrorFormat("[%s] Failed to open the transport: %s", "WebDav::Connection", exception.what());
        opened = Result<uint64_t>::fromError(Error::ConnectionFailure);
    }

    {
        std::lock_guard<std::recursive_mutex> lock(shared_->stateLock);
        // A failed opening is final: the connection counts as closed, and later requests get
        // ConnectionFailure without another try.
        if (opened.hasError())
            shared_->closed = true;
        if (!shared_->closed) {
            shared_->nativeSession = opened.value();
            shared_->initialised = true;
            return true;
        }
    }
    // Closed while it opened: the session just opened is this connection's to end.
    if (!opened.hasError())
        shared_->nativeApi->close(opened.value());
    return false;
}

CancellationFunction Connection::BasicSender::guard(const CancellationFunction& cancellation) const {
    // Captures the shared data rather than the sender, so the callback does not depend on the
    // sender's lifetime. A closed connection cancels whatever the caller's function would say.
    // That function runs after stateLock is released, so it does not block other users of the
    // state.
    return [shared = shared_, cancellation] {
        {
            std::lock_guard<std::recursive_mutex> lock(shared->stateLock);
            if (shared->closed)
                return MV::CancellationResult::Cancel;
        }
        return cancellation ? cancellation() : MV::CancellationResult::Continue;
    };
}

ProgressFunction Connection::BasicSender::guard(const ProgressFunction& progress) const {
    // Follows the same order for uploads: the closed flag first, then the caller's function with
    // the byte count passed on unchanged.
    return [shared = shared_, progress](uint32_t bytesRead) {
        {
            std::lock_guard<std::recursive_mutex> lock(shared->stateLock);
            if (shared->closed)
                return MV::CancellationResult::Cancel;
        }
        return progress ? progress(bytesRead) : MV::CancellationResult::Continue;
    };
}

}  // namespace WebDav
