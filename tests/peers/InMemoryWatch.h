#pragma once

#include "tests/peers/MemoryTree.h"
#include "webdav/RequestsSender.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testpeers {

// A watch held in memory and reached without sockets: a sender of the
// WebDAV client's requests (hand it to WebDav::Client) that carries each one
// out on a tree of folders and files and answers as StandInWatch answers
// over HTTP, each status mapped to the error the real sender
// (WebDav::Connection::BasicSender) gives:
//   2xx success; 404 NotFound; 507 InsufficientStorage; any other status
//   below 500 HttpFailure, 500 and above ServerFailure; no answer
//   ConnectionFailure; an empty path NotFound with nothing sent.
// As the real sender does, it asks the caller's cancellation check before
// each attempt (Cancelled, nothing sent) and tries a request again at once
// after ConnectionFailure or ServerFailure, up to Options::attempts attempts
// in all; each attempt is a request of its own to the faults and the log.
//
// What each method does on the tree (paths as given, never resolved):
//   PROPFIND  404 when missing; else 207 with the node's entry (its path as
//             asked; Options::throughTheReader reads it all from the text a
//             watch would send), then with a depth other than 0 a folder's direct
//             children (spelled as made), in the listing order. Every entry has
//             its path, resourceType (0 a folder, 1 a file), creationDate
//             and lastModified; a file's also contentType
//             "application/octet-stream" and contentLength; with
//             PropFindQuotaProperties every entry has the quota of the watch
//             (Options::capacity less the bytes of all files, and those).
//   GET       404 when missing; else 200 with the file's bytes (none for a
//             folder).
//   HEAD      404 when missing; else 200 (the sender answers true).
//   PUT       405 (HttpFailure) on a folder; 404 (NotFound) when the parent
//             folder is missing or a file; else 201, or 204 replacing a file.
//   MKCOL     405 (HttpFailure) when the path exists; 409 (HttpFailure) when
//             the parent folder is missing or a file; else 201.
//   DELETE    404 when missing; 403 (HttpFailure) on "/"; else 204, taking a
//             folder's whole subtree.
// No threads of its own; one mutex guards its state, so a test may look at
// it from another thread while the library works.
class InMemoryWatch : public WebDav::RequestsSender {
public:
    // The order of a listing's children: whether path a is listed before b.
    using ListingOrder = std::function<bool(const std::string& a, const std::string& b)>;

    struct Options {
        // Paths that differ only in the case of ASCII letters name one node,
        // spelled as it was made ("F1" and "f1" are one folder).
        bool foldCase = false;
        // Attempts of each sender call, as the real sender's default.
        int attempts = 3;
        uint64_t capacity = 8ull * 1024 * 1024 * 1024;
        // The time stamped on what requests make, until setTime changes it.
        std::time_t now = 784111777;
        // Each listing goes out as a watch's multistatus text (ListingText:
        // its paths percent-encoded, with this host before them when not
        // empty) and is read back by the program's own reader, as the real
        // sender reads it; else its entries are handed over as they are.
        bool throughTheReader = false;
        std::string hrefHost;
    };

    // The bytes a listing gives a ghost file.
    static constexpr uint64_t kGhostFileBytes = 16;

    // What the watch does with one request.
    struct Answer {
        enum class Kind {
            Normal,     // carried out and answered as the tree says
            // Answered with the status and no body: a 2xx so answered is a
            // success with nothing in it (a listing without entries).
            Status,
            NoAnswer,   // the link is lost before the answer: ConnectionFailure
            // GET: 200 with the first half of the file's bytes, as a watch
            // serving a file still being written (a link cut mid-reply is
            // NoAnswer).
            TruncatedBody,
            // GET: 200 with the file's bytes as served changes them (a
            // watch serving an older copy of a file it is rewriting).
            ChangedBody,
            // PROPFIND: the listing holds a child named child that is not
            // there (a folder when childIsFolder, else a 16-byte file).
            ListingWithGhost,
            // PROPFIND: the listing leaves out the child named child (the
            // first child when empty).
            ListingWithout,
        };
        Kind kind = Kind::Normal;
        int status = 0;
        // Status and NoAnswer: the request is carried out first, as a
        // write whose body came whole and whose answer was a failure or
        // was lost (the watch holds the file, the folder is gone).
        bool carriedOut = false;
        // A PUT so carried out stores its body as this changes it: a write
        // that failed late keeps a damaged copy. Empty: the body as sent.
        std::function<std::string(const std::string& body)> kept;
        // ChangedBody: what a GET is answered with, from the file's bytes.
        std::function<std::string(const std::string& bytes)> served;
        std::string child;
        bool childIsFolder = false;

        static Answer normal();
        static Answer withStatus(int status, bool carriedOut = false);
        static Answer lost(bool carriedOut = false);
        static Answer truncatedBody();
        static Answer changedBody(std::function<std::string(const std::string& bytes)> served);
        static Answer listingWithGhost(const std::string& child, bool folder = false);
        static Answer listingWithout(const std::string& child = std::string());
    };

    // One request as it reached the watch.
    struct Request {
        size_t index = 0;  // from 0, over every request that reached the watch
        std::string method;  // PROPFIND, GET, HEAD, PUT, MKCOL or DELETE
        std::string path;    // as sent, not folded
        int depth = -1;      // PROPFIND only
        int attempt = 1;     // 2 and more: the sender tries again
        // PUT only: the body's length and its digest (bodyDigest of its bytes).
        uint64_t bodySize = 0;
        uint64_t bodyDigest = 0;
    };

    // One request in the log, with what became of it.
    struct LoggedRequest : Request {
        int status = 0;           // the status answered; 0 for none
        bool carriedOut = false;  // its effect is on the tree (reads: it was read)
        // False for an upload the client gave up before its body was sent
        // whole (cancelled, or its stream failed): no fault or hook saw it,
        // and nothing was stored.
        bool complete = true;
        // The child a listing left out on purpose, as a path; empty for none.
        std::string leftOut;
    };

    // A rule of faults: which requests it answers and how.
    struct FaultRule {
        std::string method;                                   // empty: any method
        std::function<bool(const std::string& path)> matches;  // empty: any path
        // The n-th request (from 1) that matches method and path; 0: every
        // one. Requests are counted whoever answers them.
        int occurrence = 0;
        Answer answer;
    };

    // Sees every request that reached the watch whole; an answer it gives
    // wins over the rules' (which count the request all the same), none
    // leaves it to them. Called without the watch's lock held: it may look
    // at the watch or change its tree.
    using Hook = std::function<std::optional<Answer>(const Request& request)>;

    // Holds "/" and "/personal".
    static std::shared_ptr<InMemoryWatch> create();
    static std::shared_ptr<InMemoryWatch> create(Options options);
    explicit InMemoryWatch(Options options);

    // The tree. Adding makes every missing parent folder and replaces what
    // had the path; remove takes a folder's subtree, no harm when missing.
    void addFolder(const std::string& path);
    void addFile(const std::string& path, const std::string& bytes);
    void remove(const std::string& path);
    bool exists(const std::string& path) const;
    // None for a folder or a missing path.
    std::optional<std::string> fileContent(const std::string& path) const;
    // Every file and folder below the path (itself excluded) as made, each
    // with its bytes; a folder reads as "<folder>".
    std::map<std::string, std::string> tree(const std::string& under = "/") const;
    // The time stamped on what is added or written from now on.
    void setTime(std::time_t now);
    // The order of the children in listings; none: the paths' byte order.
    void setListingOrder(ListingOrder order);
    // Lists a folder's "playlist.jspf" before its other children.
    static ListingOrder playlistFilesFirst();

    // Faults. Rules are asked in the order added; the first whose
    // occurrence comes answers.
    void addFault(FaultRule rule);
    // A rule on an exact path, or on a pattern where '*' stands for any part
    // of one segment ("/personal/*/playlist.jspf").
    void failRequest(const std::string& method, const std::string& path, Answer answer, int occurrence = 0);
    static std::function<bool(const std::string&)> pathLike(const std::string& pattern);
    // The path and everything below it.
    static std::function<bool(const std::string&)> pathUnder(const std::string& folder);
    void setHook(Hook hook);
    // Forgets every rule and the hook.
    void clearFaults();
    // How many requests the rules and the hook answered other than Normal.
    size_t faultsAnswered() const;

    // The log, in arrival order.
    std::vector<LoggedRequest> requests() const;
    size_t requestCount() const;
    void forgetRequests();
    // FNV-1a, 64 bits: equal bodies have equal digests.
    static uint64_t bodyDigest(const std::string& bytes);

    WebDav::Result<std::vector<WebDav::PropFindEntry>> propFind(
        const WebDav::Path& path, uint8_t depth, int propertyFlags,
        const WebDav::CancellationFunction& cancellation) override;
    WebDav::Result<WebDav::Response> get(const WebDav::Path& path,
                                         const WebDav::CancellationFunction& cancellation) override;
    WebDav::Result<bool> head(const WebDav::Path& path, const WebDav::CancellationFunction& cancellation) override;
    // Opens the stream for each attempt and reads it to its end, telling the
    // progress function after each read (Cancel: Cancelled, the body not
    // stored). A stream that does not open or fails gives TransferFailed;
    // each answer, whatever its status, is told to a proxy stream.
    WebDav::Result<uint64_t> putStreamed(const WebDav::Path& path, const std::shared_ptr<MV::InputStream>& stream,
                                         const WebDav::ProgressFunction& progress) override;
    WebDav::Result<> putSimple(const WebDav::Path& path, const std::vector<char>& bytes,
                               const WebDav::CancellationFunction& cancellation) override;
    WebDav::Result<> makeCollection(const WebDav::Path& path,
                                    const WebDav::CancellationFunction& cancellation) override;
    WebDav::Result<> deleteResource(const WebDav::Path& path,
                                    const WebDav::CancellationFunction& cancellation) override;

private:
    struct Exchange {
        int status = 0;  // 0: no answer
        std::string body;
        std::vector<WebDav::PropFindEntry> entries;
    };
    // One attempt's request, with its body (PUT) and the listing's flags.
    struct Sent {
        Request request;
        std::string body;
        int propertyFlags = 0;
    };
    // What a sender call ends with: an error, or the last attempt's answer.
    struct Outcome {
        std::optional<WebDav::Error> error;
        Exchange exchange;
    };
    // Readies an attempt's request (a PUT's body); an error ends the call
    // with nothing sent.
    using Prepare = std::function<std::optional<WebDav::Error>(Sent& sent)>;

    // Runs the attempts as the real sender does.
    Outcome call(const std::string& method, const WebDav::Path& path, const WebDav::CancellationFunction& cancellation,
                 const Prepare& prepare, const std::function<void()>& answered = nullptr, int depth = -1,
                 int propertyFlags = 0);
    Exchange answer(Sent sent);
    // Counts the request against every rule; the first rule whose
    // occurrence comes answers. The caller holds mutex_.
    std::optional<Answer> ruleAnswer(const Request& request);
    // Carries the request out on the tree; the caller holds mutex_.
    Exchange carryOut(const Sent& sent);
    Exchange propFindOf(const std::string& path, int depth, int propertyFlags) const;
    WebDav::PropFindEntry entry(const std::string& path, const MemoryTree::Node& node, int propertyFlags) const;
    // Returns the path of the child left out, if any.
    std::string misList(const Answer& answer, const std::string& folder, Exchange& exchange, int propertyFlags) const;
    void logIncomplete(Sent sent);

    const Options options_;
    mutable std::mutex mutex_;
    MemoryTree tree_;
    std::time_t now_;
    ListingOrder order_;
    struct CountedRule {
        FaultRule rule;
        int seen = 0;
    };
    std::vector<CountedRule> rules_;
    Hook hook_;
    size_t faultsAnswered_ = 0;
    size_t nextIndex_ = 0;
    std::vector<LoggedRequest> log_;
};

}  // namespace testpeers
