#include "webdav/Connection.h"

#include "webdav/InternalSession.h"
#include "webdav/NativeAPI.h"
#include "webdav/RequestsSender.h"
#include "webdav/Session.h"
#include "webdav/SessionSender.h"

#include <utility>

namespace WebDav {

namespace {

// A session over a sender made for it: the sender alone knows its link.
class GivenSenderSession : public Session {
public:
    explicit GivenSenderSession(std::shared_ptr<RequestsSender> sender) : sender_(std::move(sender)) {}

    std::shared_ptr<RequestsSender> sender() override { return sender_; }
    void close() override {}

private:
    const std::shared_ptr<RequestsSender> sender_;
};

}  // namespace

std::shared_ptr<Connection> Connection::create(const ConnectionConfig& config,
                                               const std::shared_ptr<NativeAPI>& nativeApi) {
    if (!nativeApi)
        return nullptr;
    return std::make_shared<Connection>(config, nativeApi);
}

std::shared_ptr<Connection> Connection::createWithSenders(const ConnectionConfig& config, SenderSource senders) {
    if (!senders)
        return nullptr;
    auto connection = std::make_shared<Connection>(config, nullptr);
    connection->senders_ = std::move(senders);
    return connection;
}

Connection::Connection(const ConnectionConfig& config, const std::shared_ptr<NativeAPI>& nativeApi)
    : shared_(std::make_shared<SharedData>()) {
    shared_->url = config.url;
    shared_->psk = config.psk;
    shared_->useTls = config.useTls;
    shared_->nativeApi = nativeApi;
}

Connection::~Connection() {
    close();
    replaceSession(nullptr);
}

std::shared_ptr<Session> Connection::replaceSession(const std::shared_ptr<Session>& session) {
    std::shared_ptr<Session> previous;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        previous.swap(session_);
        session_ = session;
    }
    // The old session ends here, outside the lock: its end waits for a running send.
    previous.reset();
    return session;
}

std::shared_ptr<Session> Connection::openSession() {
    replaceSession(nullptr);
    if (senders_)
        return replaceSession(std::make_shared<GivenSenderSession>(senders_()));
    auto sender = std::make_shared<DefaultSessionSender>(shared_);
    return replaceSession(std::make_shared<InternalSession>(shared_, sender));
}

std::shared_ptr<Session> Connection::openTransferSession() {
    replaceSession(nullptr);
    if (senders_)
        return std::make_shared<GivenSenderSession>(senders_());
    auto sender = std::make_shared<TransferSessionSender>(shared_);
    return std::make_shared<InternalSession>(shared_, sender);
}

std::shared_ptr<Session> Connection::currentSession() const {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    return session_;
}

void Connection::clearSession() {
    replaceSession(nullptr);
}

bool Connection::close() {
    bool wasClosed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(shared_->stateLock);
        wasClosed = shared_->closed;
        shared_->initialised = false;
        shared_->closed = true;
    }
    // Running transfers now answer cancel at their next callback; wait for
    // them to return before the transport goes. Only the session this
    // connection opened goes: the transport may serve a newer connection now.
    std::lock_guard<std::recursive_mutex> lock(shared_->requestLock);
    uint64_t session = 0;
    {
        std::lock_guard<std::recursive_mutex> state(shared_->stateLock);
        session = shared_->nativeSession;
    }
    if (shared_->nativeApi)
        shared_->nativeApi->close(session);
    return !wasClosed;
}

}  // namespace WebDav
