/*
 * Answers WebDAV requests from a file tree in memory, with faults on demand. Each request method
 * goes through call(), which makes the attempts and turns a status into an error; answer() picks a
 * fault or the normal answer for one attempt and logs it; carryOut() reads or changes the tree.
 * mutex_ guards the tree, clock, rules, hook and log. Hooks, body readers and the callbacks of the
 * request methods run without it, while a fault's own body functions and the listing order run
 * under it.
 */
#include "tests/peers/InMemoryWatch.h"
#include "tests/peers/ListingText.h"

#include "toolkit/InputStream.h"
#include "webdav/InputStreamProxy.h"
#include "webdav/Property.h"

#include <fnmatch.h>

#include <algorithm>
#include <utility>

namespace testpeers {

namespace {

using WebDav::Error;

// The one status from 500 up that call() does not try again: it is reported at once as an error of
// its own.
const uint16_t kInsufficientStorage = 507;
// The latest date the listing's reader takes: 3000-12-31 23:59:59 UTC.
const int64_t kLatestDate = 32535215999;
const char* const kPlaylistFile = "playlist.jspf";

// The root already ends in a slash: "/" and "a" give "/a", while "/b" and "a" give "/b/a".
std::string childOf(const std::string& folder, const std::string& name) {
    return (folder == "/" ? folder : folder + "/") + name;
}

// A date as the reader reads it from the watch's text.
int64_t readableDate(std::time_t when) {
    // -1 stands for a date the reader cannot take: 0 and kLatestDate itself still pass, one second
    // more does not.
    return when < 0 || when > kLatestDate ? -1 : static_cast<int64_t>(when);
}

template <typename T>
WebDav::Result<T> failure(Error error) {
    return WebDav::Result<T>::fromError(error);
}

template <typename T>
WebDav::PropertyValue<T> value(WebDav::Property property, T held) {
    return WebDav::PropertyValue<T>{property, held};
}

}  // namespace

InMemoryWatch::Answer InMemoryWatch::Answer::normal() {
    return Answer();
}

// With carriedOut the tree changes although the caller sees the given status. An MKCOL carried out
// but answered 500 creates the folder, so a second attempt that meets no fault finds it there and
// gets 405.
InMemoryWatch::Answer InMemoryWatch::Answer::withStatus(int status, bool carriedOut) {
    Answer answer;
    answer.kind = Kind::Status;
    answer.status = status;
    answer.carriedOut = carriedOut;
    return answer;
}

// No status at all: the exchange carries 0, which call() treats as a connection failure and tries
// again while attempts remain.
InMemoryWatch::Answer InMemoryWatch::Answer::lost(bool carriedOut) {
    Answer answer;
    answer.kind = Kind::NoAnswer;
    answer.carriedOut = carriedOut;
    return answer;
}

// Cuts only the body of a GET answered 200; other requests are answered normally but still count
// as faults.
InMemoryWatch::Answer InMemoryWatch::Answer::truncatedBody() {
    Answer answer;
    answer.kind = Kind::TruncatedBody;
    return answer;
}

// The function gets the stored bytes and returns those to send; the file in the tree stays as it
// is.
InMemoryWatch::Answer InMemoryWatch::Answer::changedBody(std::function<std::string(const std::string& bytes)> served) {
    Answer answer;
    answer.kind = Kind::ChangedBody;
    answer.served = std::move(served);
    return answer;
}

// The extra child appears in the listing only, so a later GET of it finds nothing unless the tree
// really holds it.
InMemoryWatch::Answer InMemoryWatch::Answer::listingWithGhost(const std::string& child, bool folder) {
    Answer answer;
    answer.kind = Kind::ListingWithGhost;
    answer.child = child;
    answer.childIsFolder = folder;
    return answer;
}

// An empty name leaves out whichever child is listed first.
InMemoryWatch::Answer InMemoryWatch::Answer::listingWithout(const std::string& child) {
    Answer answer;
    answer.kind = Kind::ListingWithout;
    answer.child = child;
    return answer;
}

std::shared_ptr<InMemoryWatch> InMemoryWatch::create() {
    return create(Options());
}

std::shared_ptr<InMemoryWatch> InMemoryWatch::create(Options options) {
    return std::make_shared<InMemoryWatch>(options);
}

InMemoryWatch::InMemoryWatch(Options options)
    : options_(options), tree_(options.foldCase, options.now), now_(options.now) {}

void InMemoryWatch::addFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    tree_.addFolder(path, now_);
}

void InMemoryWatch::addFile(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    tree_.addFile(path, bytes, now_);
}

void InMemoryWatch::remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    tree_.remove(path);
}

bool InMemoryWatch::exists(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tree_.find(path) != nullptr;
}

std::optional<std::string> InMemoryWatch::fileContent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The node belongs to the tree, so its bytes are copied out before the lock is released.
    const MemoryTree::Node* node = tree_.find(path);
    if (!node || node->folder)
        return std::nullopt;
    return node->bytes;
}

std::map<std::string, std::string> InMemoryWatch::tree(const std::string& under) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tree_.below(under);
}

void InMemoryWatch::setTime(std::time_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Later additions and ghosts take this time; nodes already in the tree are not touched here.
    now_ = now;
}

void InMemoryWatch::setListingOrder(ListingOrder order) {
    std::lock_guard<std::mutex> lock(mutex_);
    order_ = std::move(order);
}

// Files named as playlists sort before all else, and within each of the two groups the paths
// compare as strings. "/m/playlist.jspf" thus comes before "/m/a.mp3".
InMemoryWatch::ListingOrder InMemoryWatch::playlistFilesFirst() {
    return [](const std::string& a, const std::string& b) {
        const bool aFirst = WebDav::Path(a).fileName() == kPlaylistFile;
        const bool bFirst = WebDav::Path(b).fileName() == kPlaylistFile;
        return aFirst != bFirst ? aFirst : a < b;
    };
}

void InMemoryWatch::addFault(FaultRule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count starts at zero here, so a rule's occurrence counts from the moment it is added,
    // not from the first request of the watch.
    rules_.push_back(CountedRule{std::move(rule), 0});
}

void InMemoryWatch::failRequest(const std::string& method, const std::string& path, Answer answer, int occurrence) {
    addFault(FaultRule{method, pathLike(path), occurrence, std::move(answer)});
}

std::function<bool(const std::string&)> InMemoryWatch::pathLike(const std::string& pattern) {
    const std::string wanted = WebDav::Path(pattern).str();
    return [wanted](const std::string& path) {
        return path == wanted ||
               (wanted.find('*') != std::string::npos && ::fnmatch(wanted.c_str(), path.c_str(), FNM_PATHNAME) == 0);
    };
}

std::function<bool(const std::string&)> InMemoryWatch::pathUnder(const std::string& folder) {
    const WebDav::Path base(folder);
    // The folder itself matches too, not just what lies below it.
    return [base](const std::string& path) { return WebDav::Path(path) == base || WebDav::Path(path).isBelow(base); };
}

void InMemoryWatch::setHook(Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

// Removes the rules and the hook; the log and the count of faults answered stay.
void InMemoryWatch::clearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.clear();
    hook_ = nullptr;
}

size_t InMemoryWatch::faultsAnswered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faultsAnswered_;
}

std::vector<InMemoryWatch::LoggedRequest> InMemoryWatch::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each attempt has an entry of its own, so one call that was tried three times shows up as
    // three requests.
    return log_;
}

size_t InMemoryWatch::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.size();
}

void InMemoryWatch::forgetRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    // nextIndex_ is left alone, so the indexes of later requests go on from the earlier ones.
    log_.clear();
}

// 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps around as unsigned
// arithmetic does. The cast keeps bytes from 0x80 up from being sign-extended into the high bits.
// An empty body gives the starting value.
uint64_t InMemoryWatch::bodyDigest(const std::string& bytes) {
    uint64_t digest = 14695981039346656037ull;
    for (const char c : bytes) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 1099511628211ull;
    }
    return digest;
}

WebDav::Result<std::vector<WebDav::PropFindEntry>> InMemoryWatch::propFind(
    const WebDav::Path& path, uint8_t depth, int propertyFlags, const WebDav::CancellationFunction& cancellation) {
    Outcome outcome = call("PROPFIND", path, cancellation, nullptr, nullptr, depth, propertyFlags);
    if (outcome.error)
        return failure<std::vector<WebDav::PropFindEntry>>(*outcome.error);
    // Writes the entries out as listing text and reads them back, so the caller gets what the
    // reader makes of them rather than the entries as built.
    if (options_.throughTheReader) {
        return WebDav::Result<std::vector<WebDav::PropFindEntry>>::fromValue(
            readListing(listingText(outcome.exchange.entries, options_.hrefHost), "http://127.0.0.1:8080"));
    }
    return WebDav::Result<std::vector<WebDav::PropFindEntry>>::fromValue(std::move(outcome.exchange.entries));
}

WebDav::Result<WebDav::Response> InMemoryWatch::get(const WebDav::Path& path,
                                                    const WebDav::CancellationFunction& cancellation) {
    const Outcome outcome = call("GET", path, cancellation, nullptr);
    if (outcome.error)
        return failure<WebDav::Response>(*outcome.error);
    const std::string& body = outcome.exchange.body;
    // call() lets only 200 to 299 through without an error, so the status fits the narrower type.
    return WebDav::Result<WebDav::Response>::fromValue(
        WebDav::Response{static_cast<uint16_t>(outcome.exchange.status), std::vector<char>(body.begin(), body.end())});
}

WebDav::Result<bool> InMemoryWatch::head(const WebDav::Path& path, const WebDav::CancellationFunction& cancellation) {
    const Outcome outcome = call("HEAD", path, cancellation, nullptr);
    // A missing path comes back as the error NotFound, never as the value false.
    return outcome.error ? failure<bool>(*outcome.error) : WebDav::Result<bool>::fromValue(true);
}

WebDav::Result<uint64_t> InMemoryWatch::putStreamed(const WebDav::Path& path,
                                                    const std::shared_ptr<MV::InputStream>& stream,
                                                    const WebDav::ProgressFunction& progress) {
    const std::shared_ptr<WebDav::InputStreamProxy> proxy = WebDav::InputStreamProxy::create(stream);
    // Runs once per attempt, each time with a fresh Sent, so a repeated PUT opens the stream anew
    // and does not append to the body of the attempt before.
    const Prepare readBody = [this, &proxy, &progress](Sent& sent) -> std::optional<Error> {
        // Without a proxy the PUT still goes out, with an empty body, and the result is 0 bytes.
        if (!proxy)
            return std::nullopt;
        if (!proxy->open())
            return Error::TransferFailed;
        std::vector<char> buffer(64 * 1024);
        std::optional<Error> failed;
        for (;;) {
            const int read = proxy->read(buffer.data(), static_cast<int>(buffer.size()));
            if (read < 0) {
                failed = Error::TransferFailed;
                break;
            }
            if (read == 0)
                break;
            sent.body.append(buffer.data(), static_cast<size_t>(read));
            // Asked after each block with the proxy's count so far. Cancelling gives up the whole
            // call, as an error from here allows no further attempt.
            if (progress && progress(proxy->bytesRead()) == MV::CancellationResult::Cancel) {
                failed = Error::Cancelled;
                break;
            }
        }
        proxy->close();
        // answer() is not reached after a failed read, so the broken-off request is logged here. A
        // stream that could not be opened returned earlier and leaves no entry.
        if (failed)
            logIncomplete(sent);
        return failed;
    };
    // No cancellation function is passed, since a streamed PUT is cancelled through its progress
    // function. The last argument tells the proxy of any status that arrives, a 500 included; a
    // lost answer does not call it.
    const Outcome outcome = call("PUT", path, nullptr, readBody, [&proxy] {
        if (proxy)
            proxy->answered();
    });
    if (outcome.error)
        return failure<uint64_t>(*outcome.error);
    return WebDav::Result<uint64_t>::fromValue(proxy ? proxy->bytesRead() : 0);
}

WebDav::Result<> InMemoryWatch::putSimple(const WebDav::Path& path, const std::vector<char>& bytes,
                                          const WebDav::CancellationFunction& cancellation) {
    // The body is assigned anew for each attempt, since answer() takes the earlier one by move.
    const Outcome outcome = call("PUT", path, cancellation, [&bytes](Sent& sent) -> std::optional<Error> {
        sent.body.assign(bytes.begin(), bytes.end());
        return std::nullopt;
    });
    return outcome.error ? failure<void>(*outcome.error) : WebDav::Result<>();
}

WebDav::Result<> InMemoryWatch::makeCollection(const WebDav::Path& path,
                                               const WebDav::CancellationFunction& cancellation) {
    const Outcome outcome = call("MKCOL", path, cancellation, nullptr);
    return outcome.error ? failure<void>(*outcome.error) : WebDav::Result<>();
}

WebDav::Result<> InMemoryWatch::deleteResource(const WebDav::Path& path,
                                               const WebDav::CancellationFunction& cancellation) {
    const Outcome outcome = call("DELETE", path, cancellation, nullptr);
    return outcome.error ? failure<void>(*outcome.error) : WebDav::Result<>();
}

// Repeats a request while it gets no answer or a server failure. With three attempts answered 503,
// nothing and 201, the error goes from ServerFailure to ConnectionFailure and is then cleared, and
// the call succeeds. Any other status ends the loop at once and is judged after it.
InMemoryWatch::Outcome InMemoryWatch::call(const std::string& method, const WebDav::Path& path,
                                           const WebDav::CancellationFunction& cancellation, const Prepare& prepare,
                                           const std::function<void()>& answered, int depth, int propertyFlags) {
    Outcome outcome;
    // An empty path fails before any request is made, so neither the log nor the rules see it.
    if (path.empty()) {
        outcome.error = Error::NotFound;
        return outcome;
    }
    // Zero or a negative number of attempts still makes one.
    for (int attempt = 1; attempt <= std::max(1, options_.attempts); ++attempt) {
        // Asked before each attempt, so a call can also be cancelled between two of them; the
        // attempt given up is not logged.
        if (cancellation && cancellation() == MV::CancellationResult::Cancel) {
            outcome.error = Error::Cancelled;
            return outcome;
        }
        Sent sent;
        sent.request.method = method;
        sent.request.path = path.str();
        sent.request.depth = depth;
        sent.request.attempt = attempt;
        sent.propertyFlags = propertyFlags;
        if (prepare) {
            if (const std::optional<Error> error = prepare(sent)) {
                outcome.error = error;
                return outcome;
            }
        }
        if (method == "PUT") {
            sent.request.bodySize = sent.body.size();
            // Taken before answer() can replace the body, so the log describes what the client
            // sent, not what a fault made the watch keep.
            sent.request.bodyDigest = bodyDigest(sent.body);
        }
        outcome.exchange = answer(std::move(sent));
        const int status = outcome.exchange.status;
        if (status != 0 && answered)
            answered();
        if (status == 0)
            outcome.error = Error::ConnectionFailure;
        else if (status >= 500 && status != kInsufficientStorage)
            outcome.error = Error::ServerFailure;
        else
            outcome.error.reset();
        if (!outcome.error)
            break;
    }
    // Set here only when the last attempt failed too.
    if (outcome.error)
        return outcome;
    const int status = outcome.exchange.status;
    if (status == kInsufficientStorage)
        outcome.error = Error::InsufficientStorage;
    else if (status < 200 || status > 299)
        outcome.error = status == 404 ? Error::NotFound : Error::HttpFailure;
    return outcome;
}

// Handles one attempt in two locked steps with the hook between them. The index is given out in
// the first and the log entry written in the second, so when requests overlap, the log's order can
// differ from that of the indexes.
InMemoryWatch::Exchange InMemoryWatch::answer(Sent sent) {
    std::optional<Answer> chosen;
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent.request.index = nextIndex_++;
        chosen = ruleAnswer(sent.request);
        // The hook is copied and called without mutex_, so it may change the tree or the rules
        // itself; calling it under the lock would deadlock there.
        hook = hook_;
    }
    if (hook) {
        // The hook's answer beats the rule's, and a normal one cancels the fault. The rules have
        // counted the request by then either way.
        if (std::optional<Answer> hooked = hook(sent.request))
            chosen = std::move(hooked);
    }
    const Answer answer = chosen.value_or(Answer::normal());

    std::lock_guard<std::mutex> lock(mutex_);
    if (answer.kind != Answer::Kind::Normal)
        ++faultsAnswered_;
    LoggedRequest logged;
    // Copies the request part into the log entry and leaves the entry's other fields at their
    // defaults.
    static_cast<Request&>(logged) = sent.request;
    Exchange exchange;
    switch (answer.kind) {
    case Answer::Kind::Status:
    case Answer::Kind::NoAnswer:
        if (answer.carriedOut) {
            // The function turns the sent bytes into those the tree stores, for a PUT that is
            // carried out yet leaves a different file.
            if (answer.kept && sent.request.method == "PUT")
                sent.body = answer.kept(sent.body);
            carryOut(sent);
        }
        exchange.status = answer.kind == Answer::Kind::Status ? answer.status : 0;
        logged.carriedOut = answer.carriedOut;
        break;
    case Answer::Kind::TruncatedBody:
        exchange = carryOut(sent);
        // Rounds down: 5 bytes become 2, and a single byte becomes none. The status stays 200, so
        // only the length gives the cut away.
        if (sent.request.method == "GET" && exchange.status == 200)
            exchange.body.resize(exchange.body.size() / 2);
        logged.carriedOut = true;
        break;
    case Answer::Kind::ChangedBody:
        exchange = carryOut(sent);
        if (sent.request.method == "GET" && exchange.status == 200 && answer.served)
            exchange.body = answer.served(exchange.body);
        logged.carriedOut = true;
        break;
    case Answer::Kind::ListingWithGhost:
    case Answer::Kind::ListingWithout:
        exchange = carryOut(sent);
        // A listing that failed has no entries to falsify and goes out as it is.
        if (sent.request.method == "PROPFIND" && exchange.status == 207)
            logged.leftOut = misList(answer, sent.request.path, exchange, sent.propertyFlags);
        logged.carriedOut = true;
        break;
    case Answer::Kind::Normal:
        exchange = carryOut(sent);
        logged.carriedOut = true;
        break;
    }
    logged.status = exchange.status;
    log_.push_back(logged);
    return exchange;
}

// Called with mutex_ held. The first matching rule whose turn it is wins, in the order they were
// added.
std::optional<InMemoryWatch::Answer> InMemoryWatch::ruleAnswer(const Request& request) {
    std::optional<Answer> chosen;
    for (CountedRule& counted : rules_) {
        const FaultRule& rule = counted.rule;
        // An empty method or a missing path function matches every request.
        if ((!rule.method.empty() && rule.method != request.method) || (rule.matches && !rule.matches(request.path)))
            continue;
        // Counts go on after an answer is chosen. Of two rules for one path with occurrences 1 and
        // 2, the second has then seen the first request and answers the next one.
        ++counted.seen;
        if (!chosen && (rule.occurrence == 0 || rule.occurrence == counted.seen))
            chosen = rule.answer;
    }
    return chosen;
}

// Does what the request asks on the tree and gives the status; the caller holds mutex_.
InMemoryWatch::Exchange InMemoryWatch::carryOut(const Sent& sent) {
    const std::string& method = sent.request.method;
    const std::string& path = sent.request.path;
    if (method == "PROPFIND")
        return propFindOf(path, sent.request.depth, sent.propertyFlags);

    Exchange exchange;
    const MemoryTree::Node* node = tree_.find(path);
    // The root has no parent to look up. A parent that is a file counts as missing below.
    const MemoryTree::Node* parent = path == "/" ? nullptr : tree_.find(MemoryTree::parentOf(path));
    const bool parentIsFolder = parent && parent->folder;
    if (method == "GET" || method == "HEAD") {
        exchange.status = node ? 200 : 404;
        if (node && method == "GET")
            exchange.body = node->bytes;
    } else if (method == "PUT") {
        if (node && node->folder) {
            exchange.status = 405;
        } else if (!parentIsFolder) {
            // A missing parent gives 404 for a PUT but 409 for an MKCOL.
            exchange.status = 404;
        } else {
            // Chosen from the node found before the write: 204 for a file replaced, 201 for a new
            // one.
            exchange.status = node ? 204 : 201;
            tree_.addFile(path, sent.body, now_);
        }
    } else if (method == "MKCOL") {
        if (node) {
            exchange.status = 405;
        } else if (!parentIsFolder) {
            exchange.status = 409;
        } else {
            exchange.status = 201;
            tree_.addFolder(path, now_);
        }
    } else if (method == "DELETE") {
        if (!node) {
            exchange.status = 404;
        } else if (path == "/") {
            // The root cannot be deleted, so the tree always keeps a folder to add to through
            // requests.
            exchange.status = 403;
        } else {
            exchange.status = 204;
            tree_.remove(path);
        }
    } else {
        exchange.status = 405;
    }
    return exchange;
}

InMemoryWatch::Exchange InMemoryWatch::propFindOf(const std::string& path, int depth, int propertyFlags) const {
    Exchange exchange;
    const MemoryTree::Node* node = tree_.find(path);
    if (!node) {
        exchange.status = 404;
        return exchange;
    }
    exchange.status = 207;
    // The asked node's entry echoes the path asked for, its children are
    // spelled as made: with case folded, "/personal/f1" lists itself so and
    // its child "/personal/F1/a".
    exchange.entries.push_back(entry(path, *node, propertyFlags));
    // Any depth other than 0 lists the direct children and goes no deeper.
    if (depth == 0 || !node->folder)
        return exchange;
    std::vector<const MemoryTree::Node*> children = tree_.children(path);
    if (order_) {
        // Sorts the children only, the folder's own entry being in place already. Paths that the
        // order treats as equal keep the tree's order.
        std::stable_sort(children.begin(), children.end(), [this](const auto* a, const auto* b) {
            return order_(a->path, b->path);
        });
    }
    for (const MemoryTree::Node* child : children)
        exchange.entries.push_back(entry(child->path, *child, propertyFlags));
    return exchange;
}

WebDav::PropFindEntry InMemoryWatch::entry(const std::string& path, const MemoryTree::Node& node,
                                           int propertyFlags) const {
    WebDav::PropFindEntry listed;
    listed.path = WebDav::Path(path);
    // 0 marks a folder and 1 a file; only files get a type and a length.
    listed.resourceType = value(WebDav::ResourceType, node.folder ? 0 : 1);
    if (!node.folder) {
        listed.contentType = value(WebDav::GetContentType, std::string("application/octet-stream"));
        listed.contentLength = value(WebDav::GetContentLength, static_cast<uint64_t>(node.bytes.size()));
    }
    listed.creationDate = value(WebDav::CreationDate, readableDate(node.created));
    listed.lastModified = value(WebDav::GetLastModified, readableDate(node.modified));
    // The quota is left unset unless it was asked for.
    if ((propertyFlags & WebDav::PropFindQuotaProperties) != 0) {
        const uint64_t used = tree_.usedBytes();
        // carryOut() does not hold a PUT to the capacity, so more can be used than there is. With
        // a capacity of 100 and 130 used this gives 0, where the unsigned subtraction would wrap
        // to a huge number.
        listed.quotaAvailableBytes =
            value(WebDav::QuotaAvailableBytes, options_.capacity > used ? options_.capacity - used : uint64_t(0));
        listed.quotaUsedBytes = value(WebDav::QuotaUsedBytes, used);
    }
    return listed;
}

// Falsifies a finished listing and returns the path of the child left out for the log, or an empty
// string when nothing was removed.
std::string InMemoryWatch::misList(const Answer& answer, const std::string& folder, Exchange& exchange,
                                   int propertyFlags) const {
    std::vector<WebDav::PropFindEntry>& entries = exchange.entries;
    if (answer.kind == Answer::Kind::ListingWithGhost) {
        // Built on the stack and never added to the tree; the entry copies what it needs from it.
        MemoryTree::Node ghost;
        ghost.folder = answer.childIsFolder;
        if (!ghost.folder)
            ghost.bytes.assign(kGhostFileBytes, 'g');
        ghost.created = ghost.modified = now_;
        entries.push_back(entry(childOf(folder, answer.child), ghost, propertyFlags));
        return {};
    }
    // The folder's own entry comes first and stays.
    const auto left = std::find_if(std::next(entries.begin()), entries.end(), [&answer](const auto& listed) {
        return answer.child.empty() || listed.path.fileName() == answer.child;
    });
    if (left == entries.end())
        return {};
    // Built before the erase, which invalidates the iterator.
    std::string leftOut = childOf(folder, left->path.fileName());
    entries.erase(left);
    return leftOut;
}

// Logs a PUT whose body broke off, with the size and digest of the part that was read. It draws
// its index from the same counter as answer(), but no rule or hook sees the request and the tree
// stays unchanged.
void InMemoryWatch::logIncomplete(Sent sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent.request.index = nextIndex_++;
    sent.request.bodySize = sent.body.size();
    sent.request.bodyDigest = bodyDigest(sent.body);
    LoggedRequest logged;
    static_cast<Request&>(logged) = sent.request;
    logged.complete = false;
    log_.push_back(logged);
}

}  // namespace testpeers
