/*
 * Serves a named pipe for tests and answers clients as the sync service would. start() runs
 * acceptLoop() on one thread, which gives each connection a thread in serve(); the first message
 * there fixes the connection's role and later ones go through handle() by that role. lock_ guards
 * the connection list, the script, the kept flag and the records, and is released before pipes are
 * written or threads joined. Finished connections stay listed until dropConnections() takes them
 * out and joins their threads.
 */
#include "tests/peers/FakeSyncService.h"

#include "messages/AnalyticsMessage.pb.h"
#include "messages/ClientMessage.pb.h"
#include "messages/LogMessage.pb.h"
#include "messages/LogSettingsMessage.pb.h"
#include "messages/ServiceMessage.pb.h"

#include <vector>

namespace testpeers {
namespace {

// Reads one whole message; false when the connection ended.
bool readMessage(platform::PipeHandle& pipe, std::string& message) {
    // A message longer than the 64 KiB buffer is gathered over several reads until one reports
    // Complete. Bytes gathered before a cancelled or failed read stay in message, but false tells
    // the caller not to use them.
    message.clear();
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::size_t bytesRead = 0;
        platform::PipeHandle::Result result = pipe.read(buffer.data(), buffer.size(), bytesRead);
        if (result == platform::PipeHandle::Result::Cancelled || result == platform::PipeHandle::Result::Failed)
            return false;
        message.append(buffer.data(), bytesRead);
        if (result == platform::PipeHandle::Result::Complete)
            return true;
    }
}

}  // namespace

FakeSyncService::FakeSyncService(std::string pipeName) : pipeName_(std::move(pipeName)) {}

FakeSyncService::~FakeSyncService() {
    stop();
}

bool FakeSyncService::start() {
    // A second start() while listening changes nothing and still reports success.
    if (listener_)
        return true;
    int error = 0;
    listener_ = platform::PipeHandle::Listener::listen(pipeName_, error);
    if (!listener_)
        return false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void FakeSyncService::stop() {
    if (!listener_)
        return;
    listener_->cancel();
    // The accept thread has to end before the connections are dropped; otherwise it could add one
    // after the list was emptied, and nobody would join that thread.
    acceptThread_.join();
    dropConnections();
    listener_.reset();
}

// Takes the whole list in one swap, so that the closing and joining run without lock_. The serving
// threads take lock_ to record messages, and joining them while holding it would deadlock.
void FakeSyncService::dropConnections() {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(lock_);
        connections.swap(connections_);
    }
    // Every pipe is closed and cancelled before the first join, which wakes the threads blocked in
    // a read or write so that they leave serve().
    for (const std::shared_ptr<Connection>& connection : connections) {
        connection->open = false;
        connection->pipe->close();
        connection->pipe->cancelRead();
        connection->pipe->cancelWrite();
    }
    for (const std::shared_ptr<Connection>& connection : connections)
        connection->thread.join();
}

void FakeSyncService::setStatusScript(const std::vector<std::string>& messages) {
    std::lock_guard<std::mutex> lock(lock_);
    statusScript_ = messages;
}

void FakeSyncService::sendToRole(int role, const std::string& bytes) {
    // The shared pointers keep the connections alive while the bytes are written outside lock_,
    // even if dropConnections() empties the list meanwhile.
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (const std::shared_ptr<Connection>& connection : connections_)
            if (connection->open && connection->role == role)
                targets.push_back(connection);
    }
    for (const std::shared_ptr<Connection>& connection : targets)
        send(*connection, bytes);
}

void FakeSyncService::setKeepLogs(bool keepLogs) {
    std::lock_guard<std::mutex> lock(lock_);
    keepLogs_ = keepLogs;
}

bool FakeSyncService::keepLogs() const {
    std::lock_guard<std::mutex> lock(lock_);
    return keepLogs_;
}

std::vector<std::string> FakeSyncService::firstMessages() const {
    std::lock_guard<std::mutex> lock(lock_);
    return firstMessages_;
}

std::vector<FakeSyncService::LogLine> FakeSyncService::logLines() const {
    std::lock_guard<std::mutex> lock(lock_);
    return logLines_;
}

std::vector<std::string> FakeSyncService::received(int role) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto found = received_.find(role);
    return found == received_.end() ? std::vector<std::string>() : found->second;
}

std::vector<TavrinoMessages::AnalyticsMessage> FakeSyncService::analyticsEvents() const {
    std::vector<TavrinoMessages::AnalyticsMessage> events;
    // received() hands back a copy, so the parsing runs without lock_. Bytes that do not parse are
    // skipped.
    for (const std::string& bytes : received(TavrinoMessages::Analytics)) {
        TavrinoMessages::AnalyticsMessage event;
        if (event.ParseFromString(bytes) && event.has_source())
            events.push_back(event);
    }
    return events;
}

int FakeSyncService::connectionCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return connectionCount_;
}

int FakeSyncService::openConnections(int role) const {
    std::lock_guard<std::mutex> lock(lock_);
    int count = 0;
    // Ended connections remain in the list, so the open flag has to be checked as well as the
    // role.
    for (const std::shared_ptr<Connection>& connection : connections_)
        if (connection->open && connection->role == role)
            ++count;
    return count;
}

void FakeSyncService::acceptLoop() {
    while (std::unique_ptr<platform::PipeHandle> pipe = listener_->accept()) {
        auto connection = std::make_shared<Connection>();
        connection->pipe = std::move(pipe);
        // Held until the thread member is assigned: dropConnections() can then never take a
        // connection whose thread is not yet there to join.
        std::lock_guard<std::mutex> lock(lock_);
        ++connectionCount_;
        connections_.push_back(connection);
        // The raw pointer stays valid because the list, and then dropConnections(), own the
        // connection until this thread is joined.
        connection->thread = std::thread([this, raw = connection.get()] { serve(*raw); });
    }
}

void FakeSyncService::serve(Connection& connection) {
    std::string message;
    bool first = true;
    while (readMessage(*connection.pipe, message)) {
        if (first)
            handleFirst(connection, message);
        else
            handle(connection, message);
        first = false;
    }
    // Only marks the end. A thread cannot join itself, so the entry stays for dropConnections().
    connection.open = false;
}

void FakeSyncService::handleFirst(Connection& connection, const std::string& message) {
    TavrinoMessages::ClientMessage client;
    bool parsed = client.ParseFromString(message);
    std::vector<std::string> script;
    {
        std::lock_guard<std::mutex> lock(lock_);
        firstMessages_.push_back(message);
        // A copy, so that playing the script does not hold lock_ during the writes; a script set
        // later reaches only listeners whose first message comes after it.
        script = statusScript_;
    }
    // A first message that does not parse leaves the role at -1, and whatever follows is recorded
    // under that key.
    connection.role = parsed ? client.type() : -1;
    if (connection.role == TavrinoMessages::JSAPIRequest) {
        // For this role the first message already carries a request, so it is recorded and
        // answered like the later ones. For other roles it only names the role.
        handle(connection, message);
    } else if (connection.role == TavrinoMessages::StatusListener) {
        for (const std::string& status : script)
            send(connection, status);
    }
}

void FakeSyncService::handle(Connection& connection, const std::string& message) {
    const int role = connection.role;
    if (role == TavrinoMessages::Logger) {
        TavrinoMessages::LogMessage log;
        // A logger's message that does not parse falls through and is kept as raw bytes in
        // received_, so a test can still see it.
        if (log.ParseFromString(message)) {
            std::lock_guard<std::mutex> lock(lock_);
            logLines_.push_back(LogLine{log.text(), log.time(), log.has_type(), log.type()});
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        received_[role].push_back(message);
    }
    if (role == TavrinoMessages::JSAPIRequest) {
        echoRequest(connection, message);
    } else if (role == TavrinoMessages::LogSettings) {
        TavrinoMessages::LogSettingsMessage request;
        if (!request.ParseFromString(message))
            return;
        TavrinoMessages::LogSettingsMessage answer;
        answer.set_command(request.command());
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (request.command() == TavrinoMessages::LogSettingsMessage::SetKeepLogs)
                keepLogs_ = request.keep_logs();
            // The answer carries the value after the change: SetKeepLogs with true is answered
            // with true, and a Query after it also gives true.
            answer.set_keep_logs(keepLogs_);
        }
        send(connection, answer.SerializeAsString());
    }
}

void FakeSyncService::echoRequest(Connection& connection, const std::string& message) {
    TavrinoMessages::ClientMessage request;
    // A message without a request has been recorded by handle() but gets no answer.
    if (!request.ParseFromString(message) || !request.has_jsapirequest())
        return;
    TavrinoMessages::ServiceMessage answer;
    answer.mutable_jsapiresponse()->set_json(request.jsapirequest().json());
    send(connection, answer.SerializeAsString());
}

void FakeSyncService::send(Connection& connection, const std::string& bytes) {
    // A test thread in sendToRole() and the serving thread may write to the same pipe; the lock
    // keeps their messages from overlapping.
    std::lock_guard<std::mutex> lock(connection.writeLock);
    connection.pipe->write(bytes);
}

}  // namespace testpeers
