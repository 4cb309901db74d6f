#pragma once

#include "webdav/ConnectionConfig.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace WebDav {

class NativeAPI;
class RequestsSender;
class Session;

// The client side of the WebDAV link to one watch. Sessions opened from it
// send through the shared native API; closing the connection makes every
// running request end with error 8 and every later one with error 3.
class Connection {
public:
    // The state shared by the connection, its sessions and their senders.
    struct SharedData {
        std::string url;
        std::string psk;
        bool useTls = false;
        std::shared_ptr<NativeAPI> nativeApi;
        // Guards initialised and closed; taken briefly, also from transfer callbacks.
        std::recursive_mutex stateLock;
        // Held for a whole send (every attempt), a session's close and the
        // transport's close. Taken before stateLock, never while holding it.
        std::recursive_mutex requestLock;
        bool initialised = false;  // the native API was opened for this connection
        uint64_t nativeSession = 0;  // the number of the native API's session it opened last
        bool closed = false;       // final
    };

    class BasicSender;
    class SessionSender;
    class DefaultSessionSender;
    class TransferSessionSender;
    class InternalSession;
    class HeartbeatLoop;

    // Makes the sender of each session opened from a connection that reaches
    // its watch some other way than over HTTP.
    using SenderSource = std::function<std::shared_ptr<RequestsSender>()>;

    // An empty pointer when no native API is given. Nothing is sent yet.
    static std::shared_ptr<Connection> create(const ConnectionConfig& config,
                                              const std::shared_ptr<NativeAPI>& nativeApi);
    // A connection whose sessions send through the senders the source makes,
    // with no native API under them: closing it ends no request of theirs.
    // An empty pointer without a source.
    static std::shared_ptr<Connection> createWithSenders(const ConnectionConfig& config, SenderSource senders);

    Connection(const ConnectionConfig& config, const std::shared_ptr<NativeAPI>& nativeApi);
    // Closes the connection.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Drops the current session and opens a keep-alive session as the new current one.
    std::shared_ptr<Session> openSession();
    // Drops the current session and opens a session for a sync run, which
    // ends the watch's HTTP connection when it goes; it is not kept as current.
    std::shared_ptr<Session> openTransferSession();
    std::shared_ptr<Session> currentSession() const;
    // Forgets the current session without closing it.
    void clearSession();

    // True when the connection had not been closed before. Waits for a
    // running send to end, then closes the native API's session that this
    // connection opened, every time; a newer session stays open.
    bool close();

    const SharedData& sharedData() const { return *shared_; }

private:
    std::shared_ptr<Session> replaceSession(const std::shared_ptr<Session>& session);

    std::shared_ptr<SharedData> shared_;
    SenderSource senders_;
    mutable std::mutex sessionMutex_;
    std::shared_ptr<Session> session_;
};

}  // namespace WebDav
