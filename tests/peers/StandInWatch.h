#pragma once

#include "tests/peers/LoopbackServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testpeers {

// A small WebDAV server on 127.0.0.1 that answers as the watch does: HEAD,
// PROPFIND (depth 0 and 1, "D:" prefixes, RFC 1123 dates, decimal lengths),
// MKCOL, PUT (404 when the parent folder is missing; sized or chunked bodies),
// GET and DELETE, over HTTP/1.1 persistent connections. Files live in memory.
// Hooks let tests make it misbehave: fail requests with a status, answer with
// a canned body, stall, drop the connection mid-body.
class StandInWatch {
public:
    struct RecordedRequest {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        bool complete = true;  // false when the body was cut off
    };

    StandInWatch();
    ~StandInWatch();
    StandInWatch(const StandInWatch&) = delete;
    StandInWatch& operator=(const StandInWatch&) = delete;

    // Listens on a free port of 127.0.0.1; false when that fails.
    bool start();
    void stop();
    unsigned short port() const { return server_.port(); }
    std::string baseUrl() const;

    // The stored tree. "/" and "/personal" exist from the start.
    void addFolder(const std::string& path);
    void addFile(const std::string& path, const std::string& bytes, std::time_t modified = 784111777);
    // Takes the path away with everything inside it, as a DELETE does; no
    // harm when it is not there.
    void remove(const std::string& path);
    bool exists(const std::string& path) const;
    std::optional<std::string> fileContent(const std::string& path) const;
    // Every file and folder below the path (the path itself excluded), each
    // with its bytes; a folder reads as "<folder>".
    std::map<std::string, std::string> tree(const std::string& under) const;

    // Fault hooks; each applies to the next requests in arrival order.
    void failNext(int count, int status, const std::string& body = std::string());
    // Answers every request the queued faults leave with the status, until
    // the faults are cleared.
    void failEvery(int status);
    void answerNext(int status, const std::string& body, const std::string& contentType = "application/xml");
    void delayNext(std::chrono::milliseconds delay);      // reply late, after reading the request
    void stallNextBody(std::chrono::milliseconds stall);  // stop reading a request body for a while
    void dropNextMidBody();  // read part of a request body (or send part of a reply), then close
    void keepTruncatedPuts(bool keep);  // a PUT cut off keeps the bytes that arrived
    // A folder's listing names its playlist file before its other children,
    // whose order is otherwise the paths' byte order.
    void listPlaylistFilesFirst(bool first);
    // The same for the first request of that method on that path only. A '*'
    // in the path stands for any part of one segment: "/personal/*/*.sbc" is
    // the first audio file of whatever playlist folder.
    void failRequest(const std::string& method, const std::string& path, int status,
                     const std::string& body = std::string(), const std::string& contentType = "text/plain");
    void dropRequestMidBody(const std::string& method, const std::string& path);
    void stallRequestBody(const std::string& method, const std::string& path, std::chrono::milliseconds stall);
    // The request is taken whole and carried out after the delay, whatever
    // became of its link meanwhile: a link cut in between loses the reply
    // alone.
    void delayRequest(const std::string& method, const std::string& path, std::chrono::milliseconds delay);
    // The request is refused with the status, not carried out, and its
    // answer waits for the delay: a test holds the refusal until it has set
    // the faults of the requests that follow it.
    void failRequestLate(const std::string& method, const std::string& path, int status,
                         std::chrono::milliseconds delay);
    // The request is carried out as soon as it is taken whole; only its
    // reply waits for the delay.
    void delayAnswer(const std::string& method, const std::string& path, std::chrono::milliseconds delay);
    // Ends every delay and stall under way at once, as if its time were up:
    // a test that must hold a request until it has seen what it waits for
    // holds it long and lets it go, rather than guess how long that takes.
    void endDelays();
    // What a failed write leaves on the watch.
    // Altered: 4 KiB of it changed; OneLetter: the letter nearest its middle
    // in the other case, which leaves a text document readable.
    enum class KeptCopy { None, Whole, Altered, OneLetter };
    // The same as failRequest, once the request's body has arrived whole,
    // which the watch first stores as told: a write that failed late keeps a
    // copy, whole or with 4 KiB of it changed. Status 0 sends no answer at
    // all: the link is closed as if the watch had gone.
    void failRequestAfterBody(const std::string& method, const std::string& path, int status, KeptCopy copy);
    // The watch goes away at a request: the first of that method on that
    // path, or the one that many requests after it. From then on it neither
    // carries out nor answers any request, closing each link, until it
    // comes back.
    void goAwayAt(const std::string& method, const std::string& path, int later);
    bool goneAway() const;
    void comeBack();
    // Forgets the faults still waiting for their request.
    void clearFaults();
    // How many faults still wait: a fault's request has arrived once it is
    // no longer counted.
    size_t faultsWaiting() const;

    // A PROPFIND reply that lists the folders and the files (16 bytes each) as
    // given, for the tests that hand the client a listing of their own.
    static std::string listing(const std::vector<std::string>& folders, const std::vector<std::string>& files);

    // href texts start with this prefix (for example a full base URL);
    // empty by default, which gives absolute paths.
    void setHrefPrefix(const std::string& prefix);

    int requestCount() const { return requestCount_; }
    int connectionCount() const { return server_.connectionCount(); }
    // The requests carried out, each once its effect is stored (a delayed one
    // once taken whole), and those cut off.
    std::vector<RecordedRequest> requests() const;
    // Drops the requests recorded so far (with their bodies), so that a long
    // run of uploads keeps only the stored files.
    void forgetRequests();
    // The folders whose contents a listing (a PROPFIND deeper than 0) showed
    // the client: the watch answered it as it holds them, whole, in the
    // order the answers went out.
    std::vector<std::string> foldersListed() const;
    // The folders whose own PROPFIND the watch answered 404, in the order
    // the answers went out.
    std::vector<std::string> foldersAnsweredMissing() const;
    // Each answer the watch sent or cut off, in that order: what the client
    // could learn of the watch, request by request.
    struct Answer {
        std::string method;
        std::string path;  // decoded, as the tree spells it
        int status = 0;
        bool listing = false;    // a PROPFIND deeper than 0
        bool delivered = false;  // false when the watch cut it off
    };
    std::vector<Answer> answers() const;

private:
    struct Node {
        bool folder = false;
        std::string bytes;
        std::time_t modified = 0;
        std::time_t created = 0;
    };
    struct Fault {
        enum Kind {
            Status,
            Delay,
            DelayAnswer,
            StallBody,
            DropMidBody,
            StatusKeepingWhole,
            StatusKeepingAltered,
            StatusKeepingOneLetter
        } kind = Status;
        int status = 0;
        std::string body;
        std::string contentType;
        std::chrono::milliseconds duration{0};
        // Empty: any request.
        std::string method;
        std::string path;
    };
    struct GoingAway {
        std::string method;
        std::string path;
        bool seen = false;
        int later = 0;
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType;
        std::uint64_t headLength = 0;  // content length announced for HEAD
    };
    void serve(int fd);
    std::optional<Fault> takeFault(const std::string& method, const std::string& target);
    void record(const RecordedRequest& request);
    // Keeps the copy a failure after the body leaves; false when no answer
    // goes.
    bool keepCopy(const Fault& fault, const RecordedRequest& request);
    // Whether the watch is gone by this request.
    bool goesAwayAt(const std::string& method, const std::string& target);
    Reply handle(const RecordedRequest& request);
    Reply propFind(const std::string& path, const std::string& depth, const std::string& body);
    std::string propFindResponse(const std::string& path, const Node& node, bool quota) const;
    // Waits out the duration, or until the watch stops or the delays are
    // ended after the request took its fault; true when the watch stops.
    bool waitStopping(std::chrono::milliseconds duration, uint64_t endedBefore);
    // The path and everything inside it; the caller holds mutex_.
    void eraseTree(const std::string& path);

    mutable std::mutex mutex_;
    std::condition_variable stopCondition_;
    std::map<std::string, Node> tree_;
    std::vector<Fault> faults_;
    std::optional<int> failingEvery_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::string> foldersListed_;
    std::vector<std::string> foldersAnsweredMissing_;
    std::vector<Answer> answers_;
    std::string hrefPrefix_;
    bool keepTruncatedPuts_ = false;
    bool playlistFilesFirst_ = false;
    bool stopping_ = false;
    // Counts the calls of endDelays: a wait under way ends when it changes.
    uint64_t delaysEnded_ = 0;
    std::optional<GoingAway> goingAway_;
    bool gone_ = false;

    std::atomic<int> requestCount_{0};
    // Last, so that it stops serving before the state above goes.
    LoopbackServer server_;
};

}  // namespace testpeers
