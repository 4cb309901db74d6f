#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace MovaroWinToolkit {

// One HTTP exchange over a libcurl easy handle, owned and used by one thread.
// Setters answer 0 or the WinINet error code that stands for libcurl's
// failure, so that the connection's outcome rules and log lines keep their
// meaning. The transfer stops at its next progress check once the cancelled
// flag is set.
class HttpTransfer {
public:
    struct Result {
        // 0 when the exchange completed, whatever its status.
        uint32_t error = 0;
        // The final response's status; 0 when none arrived.
        unsigned responseCode = 0;
        // The status a proxy answered a tunnel request with; 0 without tunnel.
        unsigned connectCode = 0;
        std::string body;
        // The final response's raw header block, status line first.
        std::string headers;
        // The body outgrew the limit: the exchange stopped, and the body is empty.
        bool tooLarge = false;
    };

    explicit HttpTransfer(const std::atomic<bool>& cancelled);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // False when no handle could be made.
    bool isOpen() const;

    uint32_t setAgent(const std::string& agent);
    // An empty proxy connects directly, whatever the environment says.
    uint32_t setProxy(const std::string& proxyUrl, const std::string& noProxyList);
    // connect: the longest wait for a connection; silence: the longest time a
    // connected transfer may go without a byte sent or received (checked
    // about once a second); 0 for none.
    uint32_t setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds silence);
    // An http or https URL; redirections are followed within those schemes.
    uint32_t setUrl(const std::string& url);
    // The headers go in the map's order; libcurl adds no "Accept" or "Expect"
    // of its own. An empty cookie sends none.
    uint32_t setRequest(const std::string& method, const std::string& body,
                        const std::map<std::string, std::string>& headers, const std::string& cookie);
    // Credentials offered to a proxy that asks, by any scheme it offers.
    uint32_t setProxyUserName(const std::string& userName);
    uint32_t setProxyPassword(const std::string& password);
    // Checks the peer's certificate and host name, against the CA bundle in
    // caFile or, when it is empty, the system's store.
    uint32_t setCertificateChecks(const std::string& caFile);
    // The longest response body taken; 0 takes any.
    void setResponseLimit(size_t bytes);

    // Runs the exchange; may run again on the same handle.
    Result perform();

private:
    struct Internal;
    std::unique_ptr<Internal> internal_;
};

}  // namespace MovaroWinToolkit
