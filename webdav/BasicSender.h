#pragma once

#include "net/MVHTTPResult.h"
#include "webdav/Connection.h"
#include "webdav/RequestOptions.h"
#include "webdav/RequestsSender.h"

#include <functional>
#include <memory>

namespace WebDav {

class NativeAPI;

// Sends each request under the connection's request lock with a bounded
// number of attempts: transport failures and 5xx statuses are tried again at
// once. A keep-alive request that reaches the watch keeps the session alive,
// and the heartbeat then pings the watch after half the keep-alive timeout of
// idleness.
class Connection::BasicSender : public RequestsSender {
public:
    explicit BasicSender(const std::shared_ptr<SharedData>& shared);
    // Stops the heartbeat.
    ~BasicSender() override;

    Result<std::vector<PropFindEntry>> propFind(const Path& path, uint8_t depth, int propertyFlags,
                                                const CancellationFunction& cancellation) override;
    Result<Response> get(const Path& path, const CancellationFunction& cancellation) override;
    Result<bool> head(const Path& path, const CancellationFunction& cancellation) override;
    Result<uint64_t> putStreamed(const Path& path, const std::shared_ptr<MV::InputStream>& stream,
                                 const ProgressFunction& progress) override;
    Result<> putSimple(const Path& path, const std::vector<char>& bytes,
                       const CancellationFunction& cancellation) override;
    Result<> makeCollection(const Path& path, const CancellationFunction& cancellation) override;
    Result<> deleteResource(const Path& path, const CancellationFunction& cancellation) override;

    // Every request is sent with these: no connection headers, 20 s, 3 attempts.
    virtual RequestOptions defaultOptions() const;

    // The heartbeat's call: a HEAD of "/personal" sent once, only while the
    // session is alive (error 8 otherwise).
    Result<> ping();
    // The session is over: no ping goes out or is scheduled from now on,
    // whatever request still comes through this sender.
    void endHeartbeat();

protected:
    // A HEAD of "/personal" with the default options in another mode, sent once.
    Result<> headOfMusicRoot(int keepAliveMode);

    std::shared_ptr<SharedData> shared_;

private:
    using NativeCall = std::function<MVHTTPResult(NativeAPI&)>;

    MVHTTPResult send(Request& request, const RequestOptions& options, const NativeCall& call);
    MVHTTPResult sendWithRetries(Request& request, const RequestOptions& options, const NativeCall& call);
    // Opens the native API for this connection; false when the connection is closed (or closes now).
    bool initialise();
    CancellationFunction guard(const CancellationFunction& cancellation) const;
    ProgressFunction guard(const ProgressFunction& progress) const;

    // Both guarded by the request lock.
    bool sessionAlive_ = false;
    bool sessionEnded_ = false;
    std::shared_ptr<HeartbeatLoop> heartbeat_;
};

}  // namespace WebDav
