#pragma once

#include "net/HttpConnection.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// Asks the maker's server whether this client version is still supported:
// one GET over its own HTTP connection, whose JSON answer ("supported",
// "message", "updateText") decides between the supported callback and the
// unreachable callback. Both callbacks run on the connection's worker thread.
// A check is started on the UI thread; a second start while one is in flight
// sends nothing.
class ServerStatusChecker {
public:
    enum UnreachableType {
        // Not supported, no usable answer, a refusal below 500 other than
        // 407, or no answer at all.
        General = 0,
        // A status of 500 or more, or 407 (proxy authentication required).
        ServerError = 1,
    };
    using SupportedCallback = std::function<void()>;
    using UnreachableCallback = std::function<void(const std::optional<std::string>& message, UnreachableType type)>;

    ServerStatusChecker();
    // Cancels a check without calling back.
    ~ServerStatusChecker();
    ServerStatusChecker(const ServerStatusChecker&) = delete;
    ServerStatusChecker& operator=(const ServerStatusChecker&) = delete;

    // Set by the owner while no check runs.
    SupportedCallback supportedCallback;
    UnreachableCallback unreachableCallback;

    void checkServerReachability(const std::string& url);
    // Cancels a check in flight without calling back; from the UI thread.
    void cancelRequest();

    std::optional<unsigned> getLastStatusCode() const;
    std::optional<std::string> getMessage() const;
    std::optional<std::string> getUpdateText() const;

    static constexpr const char* UserAgent = "Movaro Agent 1.0 Windows";

private:
    void handleServerResponse(const std::string& body, const std::optional<unsigned>& status);
    void handleHttpConnectionError(const std::optional<unsigned>& status);

    mutable std::mutex lock_;
    std::optional<unsigned> lastStatus_;
    std::optional<std::string> message_;
    std::optional<std::string> updateText_;
    std::atomic<bool> inFlight_{false};
    // Last, so that it goes first: its worker may still call the handlers.
    MovaroWinToolkit::HttpConnection connection_;
};
