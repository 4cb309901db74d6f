/*
 * Runs a small HTTPS server on its own thread so that tests can examine what an upload client
 * sent. start() prepares the certificates and the listener, then launches serve(), which accepts
 * one client at a time and passes it to handle() to read, record and answer. The test thread
 * steers the answers through the status and the hold flag, which share one mutex with the recorded
 * requests. A condition variable wakes a held answer, and a pipe wakes the poll when the peer is
 * destroyed. parseMultipart() is independent of the server and splits a body into its parts.
 */
#include "tests/diagnostics/UploadPeer.h"

#include "tests/peers/LoopbackListener.h"
#include "tests/peers/ThrowawayCertificates.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <algorithm>
#include <csignal>
#include <cctype>

namespace {

// Appends what a single SSL_read yields, so callers loop; false means the peer closed, the read
// timed out or TLS failed.
bool readSome(SSL* ssl, std::string& into) {
    char buffer[16384];
    const int got = SSL_read(ssl, buffer, sizeof(buffer));
    if (got <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool writeAll(SSL* ssl, const std::string& bytes) {
    return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

}  // namespace

UploadPeer::UploadPeer() = default;

UploadPeer::~UploadPeer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread can be blocked in two places, so it is woken twice: the condition variable
        // ends a held answer in handle(), the pipe ends the poll in serve(). Setting the flag
        // under the mutex keeps a waiter from missing it between its check and its sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    if (wake_[1] >= 0) {
        const char stop = 's';
        [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &stop, 1);
    }
    // Joined before the descriptors and the context are released, since the thread uses them until
    // it returns. After a failed start() there is no thread to join.
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (context_)
        SSL_CTX_free(context_);
}

bool UploadPeer::start(const std::string& folder) {
    testpeers::ThrowawayCertificates certificates;
    if (!certificates.make(folder, "Throwaway Upload CA"))
        return false;
    caFile_ = certificates.caFile;
    // A client that gave up closes its end while the answer is written.
    ::signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_ || SSL_CTX_use_certificate_file(context_, certificates.serverCertificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, certificates.serverKey.c_str(), SSL_FILETYPE_PEM) != 1)
        return false;
    unsigned short port = 0;
    listener_ = testpeers::listenOnLoopback(8, port);
    if (listener_ < 0 || ::pipe(wake_) != 0)
        return false;
    port_ = port;
    // Started last, because the thread reads the context, the listener and the pipe without a
    // lock.
    thread_ = std::thread([this] { serve(); });
    return true;
}

std::string UploadPeer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void UploadPeer::setStatus(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
}

void UploadPeer::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void UploadPeer::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

// Returns a copy, so the caller can examine it while the thread goes on recording.
std::vector<UploadPeer::Request> UploadPeer::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t UploadPeer::requestCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

void UploadPeer::serve() {
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The wake byte is tested before accepting, so a stop wins over a connection that is also
        // pending.
        if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN))
            return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Limits each blocking receive to 10 seconds, so a silent client cannot hold up the other
        // clients, or the join in the destructor, forever.
        timeval timeout {10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        handle(client);
        ::close(client);
    }
}

void UploadPeer::handle(int client) {
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, client);
    std::string received;
    Request request;
    std::string::size_type headerEnd = std::string::npos;
    bool complete = false;
    if (SSL_accept(ssl) == 1) {
        // A read may bring body bytes along with the headers; they stay in the buffer and are
        // split off below.
        while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos && readSome(ssl, received)) {
        }
    }
    if (headerEnd != std::string::npos) {
        std::string::size_type lineEnd = received.find("\r\n");
        const std::string requestLine = received.substr(0, lineEnd);
        request.method = requestLine.substr(0, requestLine.find(' '));
        // For "POST /up HTTP/1.1" the method has 4 characters and the last space is at 8, so the
        // target starts at 5 with length 8 - 4 - 1 = 3: "/up".
        request.target = requestLine.substr(request.method.size() + 1,
                                            requestLine.rfind(' ') - request.method.size() - 1);
        // lineEnd marks the line break before the next header; the last header's own break is at
        // headerEnd, which ends the loop.
        while (lineEnd < headerEnd) {
            const std::string::size_type next = received.find("\r\n", lineEnd + 2);
            const std::string line = received.substr(lineEnd + 2, next - lineEnd - 2);
            const std::string::size_type colon = line.find(':');
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            lineEnd = next;
        }
        // A client that asked for this may hold its body back until it arrives, so it must go out
        // before the body is read.
        if (request.headers["expect"] == "100-continue")
            writeAll(ssl, "HTTP/1.1 100 Continue\r\n\r\n");
        const std::size_t length = std::stoul(request.headers.count("content-length") ? request.headers["content-length"]
                                                                                    : std::string("0"));
        request.body = received.substr(headerEnd + 4);
        while (request.body.size() < length && readSome(ssl, request.body)) {
        }
        // A body cut short by a close or timeout, or longer than announced, is neither recorded
        // nor answered.
        complete = request.body.size() == length;
    }
    int status = 0;
    if (complete) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Recorded before the wait, so requestCount() shows a held request while its client is
        // still waiting. The wait gives up the mutex, and the status is read afterwards, so
        // setStatus() still takes effect during a hold.
        requests_.push_back(request);
        changed_.wait(lock, [this] { return !held_ || stopping_; });
        // Zero means that no answer is sent and the connection just closes.
        status = stopping_ ? 0 : status_;
    }
    if (status != 0) {
        // The length of 2 must match the body "ok".
        writeAll(ssl, "HTTP/1.1 " + std::to_string(status) +
                          " Answer\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

// Parts are appended as they are found, so after a false result the vector may hold those before
// the malformed spot.
bool parseMultipart(const std::string& body, const std::string& boundary, std::vector<MultipartPart>& parts) {
    const std::string first = "--" + boundary + "\r\n";
    // The line break before a boundary belongs to the delimiter, so it is not counted as content.
    const std::string between = "\r\n--" + boundary;
    if (body.compare(0, first.size(), first) != 0)
        return false;
    std::string::size_type at = first.size();
    for (;;) {
        MultipartPart part;
        std::string::size_type lineEnd;
        // Stops at the empty line after the headers, where the next break lies exactly at the
        // current position.
        while ((lineEnd = body.find("\r\n", at)) != std::string::npos && lineEnd != at) {
            part.headerLines.push_back(body.substr(at, lineEnd - at));
            at = lineEnd + 2;
        }
        if (lineEnd == std::string::npos)
            return false;
        at += 2;
        const std::string::size_type end = body.find(between, at);
        if (end == std::string::npos)
            return false;
        part.content = body.substr(at, end - at);
        parts.push_back(part);
        at = end + between.size();
        // "--" closes the body, and nothing may follow its line break. Otherwise a line break must
        // introduce another part; a longer boundary that merely starts the same is rejected.
        if (body.compare(at, 4, "--\r\n") == 0)
            return at + 4 == body.size();
        if (body.compare(at, 2, "\r\n") != 0)
            return false;
        at += 2;
    }
}
