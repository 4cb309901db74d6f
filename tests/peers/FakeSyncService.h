#pragma once

#include "platform/PipeHandle.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Only the analytics test programs read the events; the others need not
// parse the protobuf runtime's headers.
namespace TavrinoMessages {
class AnalyticsMessage;
}

namespace testpeers {

// A stand-in for the background sync service on the real service pipe,
// speaking the same generated schema. It learns each connection's role from
// its first ClientMessage, then:
//   StatusListener  plays the status script (invalid byte strings included);
//   LogSettings     answers Query and SetKeepLogs with the kept keep_logs;
//   JSAPIRequest    echoes every request's json as a ServiceMessage;
//   Logger          records the LogMessages;
//   ProxySettings, Analytics: records what arrives.
// Everything received is recorded; dropConnections() ends every connection
// while the service keeps listening.
class FakeSyncService {
public:
    struct LogLine {
        std::string text;
        std::string time;
        bool hasType = false;
        int type = 0;
    };

    static constexpr const char* DefaultPipeName = "\\\\.\\pipe\\MovaroTavrino";

    explicit FakeSyncService(std::string pipeName = DefaultPipeName);
    ~FakeSyncService();
    FakeSyncService(const FakeSyncService&) = delete;
    FakeSyncService& operator=(const FakeSyncService&) = delete;

    // Listens on the pipe's socket; false when that fails.
    bool start();
    // Stops listening, ends every connection and removes the socket.
    void stop();
    void dropConnections();

    // Sent, in order, to each status listener after its first message.
    void setStatusScript(const std::vector<std::string>& messages);
    // Sends raw bytes now to every open connection of the role.
    void sendToRole(int role, const std::string& bytes);
    void setKeepLogs(bool keepLogs);
    bool keepLogs() const;

    // What arrived: each connection's first message, the log lines, and the
    // other messages by role (a JSAPIRequest connection's first included).
    std::vector<std::string> firstMessages() const;
    std::vector<LogLine> logLines() const;
    std::vector<std::string> received(int role) const;
    // The usage events that arrived on Analytics connections, those without a
    // source left out.
    std::vector<TavrinoMessages::AnalyticsMessage> analyticsEvents() const;
    // Connections accepted so far, and those of a role still open.
    int connectionCount() const;
    int openConnections(int role) const;

private:
    struct Connection {
        std::unique_ptr<platform::PipeHandle> pipe;
        std::mutex writeLock;
        std::atomic<int> role{-1};
        std::atomic<bool> open{true};
        std::thread thread;
    };

    void acceptLoop();
    void serve(Connection& connection);
    void handleFirst(Connection& connection, const std::string& message);
    void handle(Connection& connection, const std::string& message);
    void send(Connection& connection, const std::string& bytes);
    void echoRequest(Connection& connection, const std::string& message);

    std::string pipeName_;
    std::unique_ptr<platform::PipeHandle::Listener> listener_;
    std::thread acceptThread_;

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::string> statusScript_;
    bool keepLogs_ = false;
    std::vector<std::string> firstMessages_;
    std::vector<LogLine> logLines_;
    std::map<int, std::vector<std::string>> received_;
    int connectionCount_ = 0;
};

}  // namespace testpeers
