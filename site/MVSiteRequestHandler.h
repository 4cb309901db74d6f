#pragma once

#include "net/HttpConnection.h"
#include "site/RequestHandler.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The program's web API request handler: one HTTPS request at a time on its
// HTTP connection, the caller blocked until the answer arrives or its
// cancellation check says stop (asked every 500 ms). A request made while
// another runs is refused with error 0, not queued.
//
// Statuses 200 and 201 come back as responses, 400 and 401 as responses with
// that status, 403 and 407 as a response with status 403; anything else, and
// a transport failure, is error 0.
class MVSiteRequestHandler final : public Site::RequestHandler {
public:
    // Gives the connection the logger and the web views' proxy settings of the
    // moment.
    MVSiteRequestHandler();
    ~MVSiteRequestHandler();

    MVSiteRequestHandler(const MVSiteRequestHandler&) = delete;
    MVSiteRequestHandler& operator=(const MVSiteRequestHandler&) = delete;

    MVHTTPResult perform(const Site::Request& request, const Site::CancellationCheck& check) override;

    // "https://" + the host of the request's environment + its path.
    static std::string requestUrl(const Site::Request& request);
    // What perform returns for an answer with this status and body;
    // delivered when the connection handed it over as a response (200 and
    // 201), not as an error.
    static MVHTTPResult resultFor(unsigned status, bool delivered, const std::string& body);

private:
    // Waits, asking the check, until the request ends or is cancelled; the
    // lock is held on entry and on return.
    MVHTTPResult awaitResult(std::unique_lock<std::mutex>& lock, const Site::CancellationCheck& check);
    void onResponse(const std::string& body, const std::optional<unsigned>& status);
    void onError(const std::optional<unsigned>& status);

    std::mutex mutex_;
    std::condition_variable completed_;
    bool failed_ = false;
    std::optional<unsigned> status_;
    std::string responseBody_;
    // A call of perform owns the handler, from sending until it returns.
    bool busy_ = false;
    // The connection's request has not ended yet.
    bool pending_ = false;
    // Last, so that it is destroyed first: its destructor stops a running
    // request, whose callbacks use the members above.
    std::unique_ptr<MovaroWinToolkit::HttpConnection> connection_;
};
