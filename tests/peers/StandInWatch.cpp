/*
 * Answers WebDAV requests from an in-memory tree of paths and spoils chosen requests in the ways a
 * test has queued beforehand. For each connection, serve reads a header, asks goesAwayAt and
 * takeFault what is to become of the request, reads the body, then sends either a canned reply or
 * what handle and propFind make of the tree. The hooks called by tests and the serving code share
 * the tree, the fault queue and the records under one mutex. That mutex is not recursive, so a
 * method that locks it must not be called with it held. Timed waits share one condition variable,
 * which stop and endDelays wake.
 */
#include "tests/peers/StandInWatch.h"
#include "tests/peers/HttpDate.h"
#include "tests/peers/PercentEncoding.h"

#include <fnmatch.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>

namespace testpeers {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

// The size the watch claims to have, 8589934592 bytes; propFindResponse splits it into used and
// available bytes.
const std::uint64_t kCapacity = 8ull * 1024 * 1024 * 1024;

// Gives the one spelling used for the tree's keys: a leading slash and no trailing one, except for
// the root itself. "personal/a/" becomes "/personal/a", and an empty path becomes "/". Doubled
// slashes inside a path stay as they are.
std::string normalize(std::string path) {
    if (path.empty() || path.front() != '/')
        path.insert(0, "/");
    // The size check keeps the root's only slash.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A fault's path: empty for any request, a path with '*' as a shell pattern
// whose stars stay within one segment, any other path exactly.
bool pathMatches(const std::string& faultPath, const std::string& path) {
    if (faultPath.empty() || faultPath == path)
        return true;
    return faultPath.find('*') != std::string::npos && ::fnmatch(faultPath.c_str(), path.c_str(), FNM_PATHNAME) == 0;
}

// Expects a normalized path, which always holds a slash. "/personal/a" gives "/personal";
// "/personal" has its only slash at 0 and gives "/", where the plain substr would give an empty
// string that is no key of the tree.
std::string parentOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// True for exactly one level below the folder: "/personal/a" is a direct child of "/personal",
// "/personal/a/b" is not. The size check also keeps the root from counting as its own child.
bool isDirectChild(const std::string& folder, const std::string& path) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path.find('/', prefix.size()) == std::string::npos;
}

// The folder itself counts as inside. Comparing with the slash appended keeps siblings apart:
// "/personal/ab" is not inside "/personal/a".
bool isInside(const std::string& folder, const std::string& path) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path == folder || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0);
}

std::string reason(int status) {
    return std::string(http::obsolete_reason(static_cast<http::status>(status)));
}

}  // namespace

// MKCOL and PUT demand an existing parent folder, so without the root in the tree no client could
// create anything at the top level.
StandInWatch::StandInWatch() {
    const std::time_t now = std::time(nullptr);
    tree_["/"] = Node{true, std::string(), now, now};
    tree_["/personal"] = Node{true, std::string(), now, now};
}

StandInWatch::~StandInWatch() {
    stop();
}

bool StandInWatch::start() {
    return server_.start(64, [this](int fd) { serve(fd); });
}

// The flag is set under the mutex so that a wait in waitStopping cannot miss it between testing
// its condition and going to sleep. The waits are woken before the server is stopped, so that a
// request held by a long delay ends at once.
void StandInWatch::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopCondition_.notify_all();
    server_.stop();
}

std::string StandInWatch::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(server_.port());
}

// Parents are not created or checked here, unlike in MKCOL. Adding a folder that is already there
// renews its times and leaves its children, which are separate entries of the tree.
void StandInWatch::addFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::time_t now = std::time(nullptr);
    tree_[normalize(path)] = Node{true, std::string(), now, now};
}

// The given time becomes both the modification and the creation time. As with addFolder, a missing
// parent is neither noticed nor created.
void StandInWatch::addFile(const std::string& path, const std::string& bytes, std::time_t modified) {
    std::lock_guard<std::mutex> lock(mutex_);
    tree_[normalize(path)] = Node{false, bytes, modified, modified};
}

void StandInWatch::remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    eraseTree(normalize(path));
}

// Tests every key rather than a range, since the entries inside a folder need not follow it
// directly: "/a-b" sorts between "/a" and "/a/b", because '-' comes before '/'.
void StandInWatch::eraseTree(const std::string& path) {
    for (auto it = tree_.begin(); it != tree_.end();)
        it = isInside(path, it->first) ? tree_.erase(it) : std::next(it);
}

bool StandInWatch::exists(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tree_.count(normalize(path)) != 0;
}

// Nothing comes back for a folder as well as for a missing path, so an empty string means a file
// that holds no bytes.
std::optional<std::string> StandInWatch::fileContent(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = tree_.find(normalize(path));
    if (found == tree_.end() || found->second.folder)
        return std::nullopt;
    return found->second.bytes;
}

std::map<std::string, std::string> StandInWatch::tree(const std::string& under) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string prefix = normalize(under) == "/" ? "/" : normalize(under) + "/";
    std::map<std::string, std::string> found;
    for (const auto& node : tree_) {
        if (node.first.size() > prefix.size() && node.first.compare(0, prefix.size(), prefix) == 0)
            found[node.first] = node.second.folder ? "<folder>" : node.second.bytes;
    }
    return found;
}

// The path is normalized because takeFault compares it with the request's normalized path. An
// empty path therefore becomes "/" here and means the root alone; only the hooks that name no path
// leave it empty to match any request.
void StandInWatch::failRequest(const std::string& method, const std::string& path, int status,
                               const std::string& body, const std::string& contentType) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::Status, status, body, contentType, {}, method, normalize(path)});
}

void StandInWatch::dropRequestMidBody(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::DropMidBody, 0, {}, {}, {}, method, normalize(path)});
}

void StandInWatch::stallRequestBody(const std::string& method, const std::string& path,
                                   std::chrono::milliseconds stall) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::StallBody, 0, {}, {}, stall, method, normalize(path)});
}

void StandInWatch::delayRequest(const std::string& method, const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::Delay, 0, {}, {}, delay, method, normalize(path)});
}

// The same kind of fault as failRequest, but with a duration, which serve waits out after the
// request is recorded and before the answer is written.
void StandInWatch::failRequestLate(const std::string& method, const std::string& path, int status,
                                   std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::Status, status, {}, "text/plain", delay, method, normalize(path)});
}

void StandInWatch::delayAnswer(const std::string& method, const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::DelayAnswer, 0, {}, {}, delay, method, normalize(path)});
}

// With KeptCopy::None this queues an ordinary status fault, since serve reads the whole body
// before it answers in that case too. The other values pick the kinds that keepCopy acts on.
void StandInWatch::failRequestAfterBody(const std::string& method, const std::string& path, int status,
                                        KeptCopy copy) {
    static const std::map<KeptCopy, Fault::Kind> kinds = {{KeptCopy::None, Fault::Status},
                                                          {KeptCopy::Whole, Fault::StatusKeepingWhole},
                                                          {KeptCopy::Altered, Fault::StatusKeepingAltered},
                                                          {KeptCopy::OneLetter, Fault::StatusKeepingOneLetter}};
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{kinds.at(copy), status, {}, "text/plain", {}, method, normalize(path)});
}

// Writes straight into the tree, without the checks for a parent or an existing folder that a PUT
// goes through in handle. Called without the mutex held, as it takes the lock itself once the
// bytes are ready.
bool StandInWatch::keepCopy(const Fault& fault, const RecordedRequest& request) {
    // The other kinds leave no copy, and serve goes on to answer or carry out the request.
    if (fault.kind != Fault::StatusKeepingWhole && fault.kind != Fault::StatusKeepingAltered &&
        fault.kind != Fault::StatusKeepingOneLetter)
        return true;
    std::string bytes = request.body;
    if (fault.kind == Fault::StatusKeepingAltered) {
        // The changed stretch is centred and the length stays the same. Of 10000 bytes, those from
        // 2952 up to but not including 7048 change; a body of 4096 bytes or fewer changes
        // throughout, and an empty one stays empty. XOR with a value other than zero makes each of
        // these bytes differ from what was sent.
        const size_t changed = std::min<size_t>(4096, bytes.size());
        for (size_t i = (bytes.size() - changed) / 2, end = i + changed; i < end; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    } else if (fault.kind == Fault::StatusKeepingOneLetter) {
        // Searches from the middle towards the end only, and flips the case of the first letter
        // found: "abc1" starts at index 2 and is kept as "abC1". Without a letter in that half the
        // copy equals the upload.
        for (size_t i = bytes.size() / 2; i < bytes.size(); ++i) {
            if (std::isalpha(static_cast<unsigned char>(bytes[i]))) {
                // In ASCII, upper and lower case of a letter differ in this one bit.
                bytes[i] = static_cast<char>(bytes[i] ^ 0x20);
                break;
            }
        }
    }
    const std::time_t now = std::time(nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    tree_[normalize(percentDecoded(request.target))] = Node{false, bytes, now, now};
    // Status 0: no answer, the link is closed.
    return fault.status != 0;
}

// Replaces a plan set earlier. If the watch is already gone, the new plan rests until comeBack,
// which drops it.
void StandInWatch::goAwayAt(const std::string& method, const std::string& path, int later) {
    std::lock_guard<std::mutex> lock(mutex_);
    goingAway_ = GoingAway{method, normalize(path), false, later};
}

bool StandInWatch::goneAway() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

void StandInWatch::comeBack() {
    std::lock_guard<std::mutex> lock(mutex_);
    goingAway_.reset();
    gone_ = false;
}

// Called once per request, as each call may count one down. Returns true for the request at which
// the watch goes and for those after it until comeBack.
bool StandInWatch::goesAwayAt(const std::string& method, const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!gone_ && goingAway_) {
        GoingAway& going = *goingAway_;
        going.seen = going.seen || (going.method == method && pathMatches(going.path, normalize(percentDecoded(target))));
        // Once the named request has been seen, every request counts, whatever its method and
        // path. With later 0 the watch goes at the named request itself; with 2 that request and
        // the next are still served, and the one after them finds the watch gone.
        if (going.seen && going.later-- == 0) {
            gone_ = true;
            goingAway_.reset();
        }
    }
    return gone_;
}

// A plan made with goAwayAt is not a fault in this sense and stays; comeBack is what drops it.
void StandInWatch::clearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
    failingEvery_.reset();
}

// The status set by failEvery counts as one for as long as it is set, because requests do not use
// it up. The count then reaches 0 only after clearFaults.
size_t StandInWatch::faultsWaiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_.size() + (failingEvery_ ? 1 : 0);
}

// Queues one fault for each request to fail, with method and path left empty so that any request
// takes one.
void StandInWatch::failNext(int count, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count; ++i)
        faults_.push_back(Fault{Fault::Status, status, body, "text/plain", {}, {}, {}});
}

void StandInWatch::failEvery(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    failingEvery_ = status;
}

void StandInWatch::answerNext(int status, const std::string& body, const std::string& contentType) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::Status, status, body, contentType, {}, {}, {}});
}

void StandInWatch::delayNext(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::Delay, 0, {}, {}, delay, {}, {}});
}

void StandInWatch::stallNextBody(std::chrono::milliseconds stall) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::StallBody, 0, {}, {}, stall, {}, {}});
}

void StandInWatch::dropNextMidBody() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(Fault{Fault::DropMidBody, 0, {}, {}, {}, {}, {}});
}

void StandInWatch::listPlaylistFilesFirst(bool first) {
    std::lock_guard<std::mutex> lock(mutex_);
    playlistFilesFirst_ = first;
}

void StandInWatch::keepTruncatedPuts(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepTruncatedPuts_ = keep;
}

void StandInWatch::setHrefPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    hrefPrefix_ = prefix;
}

std::vector<StandInWatch::RecordedRequest> StandInWatch::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> StandInWatch::foldersListed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return foldersListed_;
}

std::vector<std::string> StandInWatch::foldersAnsweredMissing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return foldersAnsweredMissing_;
}

std::vector<StandInWatch::Answer> StandInWatch::answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
}

// clear destroys the records with their bodies; shrink_to_fit then asks for the vector's own
// storage to be given back too.
void StandInWatch::forgetRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    requests_.shrink_to_fit();
}

// Hands out at most one fault per request: the oldest that matches, removed from the queue. If a
// fault for DELETE waits ahead of one for any request, a GET takes the second and the first goes
// on waiting. Two faults for the same method and path strike two successive matching requests.
std::optional<StandInWatch::Fault> StandInWatch::takeFault(const std::string& method, const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string path = normalize(percentDecoded(target));
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if ((it->method.empty() || it->method == method) && pathMatches(it->path, path)) {
            Fault fault = *it;
            faults_.erase(it);
            return fault;
        }
    }
    // Comes after the queue, so queued faults have precedence, and is not removed by being used.
    if (failingEvery_)
        return Fault{Fault::Status, *failingEvery_, {}, "text/plain", {}, {}, {}};
    return std::nullopt;
}

void StandInWatch::record(const RecordedRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
}

// A counter rather than a flag, so that only requests that took their number before this call are
// let go; later delays run their full time without anything having to be reset.
void StandInWatch::endDelays() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++delaysEnded_;
    }
    stopCondition_.notify_all();
}

// False when the time is up or the delays were ended, and the caller then carries on with the
// request; true only when the server stops, and the caller then drops the link. If endedBefore is
// 3 and endDelays has raised the count to 4 before the wait begins, the condition already holds
// and the wait returns at once.
bool StandInWatch::waitStopping(std::chrono::milliseconds duration, uint64_t endedBefore) {
    std::unique_lock<std::mutex> lock(mutex_);
    stopCondition_.wait_for(lock, duration,
                            [this, endedBefore] { return stopping_ || delaysEnded_ != endedBefore; });
    return stopping_;
}

// Serves one connection until the client closes it, an error occurs, a fault cuts it or the server
// stops. Requests on a connection are handled strictly one after another, so a delay also holds up
// those behind it.
void StandInWatch::serve(int fd) {
    boost::asio::io_context context;
    tcp::socket socket(context);
    socket.assign(tcp::v4(), fd);
    // Lives as long as the connection, because a read may already fetch the start of the next
    // request; the parser is made anew for each request.
    boost::beast::flat_buffer buffer;
    boost::system::error_code error;

    for (;;) {
        http::request_parser<http::string_body> parser;
        // Beast otherwise refuses request bodies above 1 MiB, which larger uploads would exceed.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        // The header is read apart from the body, so that a fault can stall or cut the body while
        // it is still arriving.
        http::read_header(socket, buffer, parser, error);
        if (error)
            break;
        // Counts each request whose header arrived, including those that a watch gone away leaves
        // unrecorded.
        ++requestCount_;
        const auto& header = parser.get();
        if (goesAwayAt(std::string(header.method_string()), std::string(header.target())))
            break;
        // Taken before the body is read, so a fault leaves the queue while an upload may still be
        // under way.
        const std::optional<Fault> fault = takeFault(std::string(header.method_string()), std::string(header.target()));
        // A test that sees the request recorded may end its delay at once,
        // before this thread begins to wait: the end counts from here.
        uint64_t endedBefore = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            endedBefore = delaysEnded_;
        }

        RecordedRequest request;
        request.method = std::string(header.method_string());
        request.target = std::string(header.target());
        for (const auto& field : header) {
            std::string name(field.name_string());
            // Header names are case-insensitive in HTTP; in lower case, the lookups of "expect"
            // and "depth" find them however the client wrote them.
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers[name] = std::string(field.value());
        }
        // A client that sends Expect may hold its body back until this interim reply. It goes out
        // before any stall, so that a stall strikes a body the client has been told to send.
        if (request.headers.count("expect"))
            boost::asio::write(socket, boost::asio::buffer(std::string("HTTP/1.1 100 Continue\r\n\r\n")), error);

        if (fault && fault->kind == Fault::StallBody && waitStopping(fault->duration, endedBefore))
            break;

        // A chunked body announces no length, so it counts as a body whatever it turns out to
        // hold.
        const bool hasBody = parser.chunked() || (parser.content_length() && *parser.content_length() > 0);
        if (fault && fault->kind == Fault::DropMidBody && hasBody) {
            // Reads just until some body bytes are there, so that a truncated upload has something
            // to keep.
            while (!error && !parser.is_done() && parser.get().body().empty())
                http::read_some(socket, buffer, parser, error);
            // Sets the error by hand to send the request down the path of a cut-off body, even if
            // the last read happened to complete it.
            error = http::error::partial_message;
        } else if (!parser.is_done()) {
            http::read(socket, buffer, parser, error);
        }
        request.body = parser.get().body();
        // Covers a fault's cut and a link the client broke alike. The request is recorded as
        // incomplete and gets neither a reply nor an entry in answers_.
        if (error) {
            request.complete = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (keepTruncatedPuts_ && request.method == "PUT")
                    tree_[normalize(percentDecoded(request.target))] =
                        Node{false, request.body, std::time(nullptr), std::time(nullptr)};
            }
            record(request);
            break;
        }

        // A request is recorded once carried out, so that a test that waits
        // for its record finds what it did; a delayed one already when taken,
        // which is what a test of the delay waits for.
        const bool delayed = fault && fault->kind == Fault::Delay;
        // If the server stops during the delay, the request stays recorded although it was never
        // carried out.
        if (delayed) {
            record(request);
            if (waitStopping(fault->duration, endedBefore))
                break;
        }
        if (fault && !keepCopy(*fault, request)) {
            record(request);
            break;
        }

        Reply reply;
        bool canned = false;
        // A canned reply bypasses handle, so the tree stays as it was except for a copy that
        // keepCopy has stored.
        if (fault && (fault->kind == Fault::Status || fault->kind == Fault::StatusKeepingWhole ||
                      fault->kind == Fault::StatusKeepingAltered || fault->kind == Fault::StatusKeepingOneLetter)) {
            reply = Reply{fault->status, fault->body, fault->contentType};
            canned = true;
        } else {
            reply = handle(request);
        }
        if (!delayed)
            record(request);
        // By now the request has been carried out or refused and is recorded; only the sending
        // waits. A status fault has a duration only when it comes from failRequestLate.
        if (fault && (fault->kind == Fault::DelayAnswer || fault->kind == Fault::Status) &&
            fault->duration.count() > 0 && waitStopping(fault->duration, endedBefore))
            break;

        std::string target = request.target;
        // Without a query, find gives npos, min turns that into the size, and the erase removes
        // nothing.
        target.erase(std::min(target.find('?'), target.size()));
        const auto depth = request.headers.find("depth");
        // A PROPFIND without a Depth header counts as a listing, in step with handle, which treats
        // it as depth 1.
        Answer answer{request.method, normalize(percentDecoded(target)), reply.status,
                      request.method == "PROPFIND" && (depth == request.headers.end() || depth->second != "0"), false};
        // Reached with this fault only when the request had no body, as the cut of a body has left
        // the loop above. The request has been carried out, and the answer is noted as not
        // delivered.
        if (fault && fault->kind == Fault::DropMidBody) {
            std::unique_lock<std::mutex> lock(mutex_);
            answers_.push_back(answer);
            lock.unlock();
            // No request body to cut: cut the reply instead (or send nothing).
            if (!reply.body.empty()) {
                // Written by hand because the length announced must be that of the whole body
                // while only half of it follows: of 10 bytes, 10 are announced and 5 sent. The
                // client can thus tell that the reply was cut.
                std::string partial = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                      "\r\nContent-Type: " + reply.contentType + "\r\n\r\n" +
                                      reply.body.substr(0, reply.body.size() / 2);
                boost::asio::write(socket, boost::asio::buffer(partial), error);
            }
            break;
        }

        const bool keepAlive = parser.get().keep_alive();
        http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
        response.keep_alive(keepAlive);
        if (!reply.contentType.empty())
            response.set(http::field::content_type, reply.contentType);
        // A HEAD reply announces the length a GET would have but must carry no body, so the length
        // is set explicitly and the header alone is written.
        if (request.method == "HEAD") {
            response.content_length(reply.headLength);
            http::response_serializer<http::string_body> serializer(response);
            http::write_header(socket, serializer, error);
        } else {
            response.body() = reply.body;
            response.prepare_payload();
            http::write(socket, response, error);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Delivered means that the write succeeded on this side, not that the client has read
            // the reply.
            answer.delivered = !error;
            answers_.push_back(answer);
            // Canned replies are left out, since their text need not agree with the tree. A reply
            // held back by delayAnswer counts, as it was made from the tree.
            if (answer.delivered && !canned && answer.listing && reply.status == 207)
                foldersListed_.push_back(answer.path);
            // Whether the watch looked or a fault answered for it, a 404
            // tells the client the folder is not there.
            if (answer.delivered && request.method == "PROPFIND" && reply.status == 404)
                foldersAnsweredMissing_.push_back(answer.path);
        }
        if (error || !keepAlive)
            break;
    }

    // The server closes the socket.
    socket.release(error);
}

// Carries out a request on the tree and gives the reply. Each request works under one hold of the
// lock, so its checks and its change form one step for the other connections and the test hooks.
StandInWatch::Reply StandInWatch::handle(const RecordedRequest& request) {
    std::string target = request.target;
    const std::string::size_type query = target.find('?');
    if (query != std::string::npos)
        target.erase(query);
    const std::string path = normalize(percentDecoded(target));
    const std::string& method = request.method;

    // Goes before the lock below, because propFind takes the same mutex itself and would deadlock
    // if it were already held.
    if (method == "PROPFIND") {
        const auto depth = request.headers.find("depth");
        return propFind(path, depth == request.headers.end() ? std::string("1") : depth->second, request.body);
    }

    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = tree_.find(path);
    const bool exists = found != tree_.end();
    if (method == "HEAD") {
        if (!exists)
            return Reply{404, {}, {}};
        // Folder nodes hold no bytes, so a HEAD on a folder announces length 0.
        return Reply{200, {}, found->second.folder ? "text/html" : "application/octet-stream",
                     found->second.bytes.size()};
    }
    if (method == "GET") {
        if (!exists)
            return Reply{404, "Not Found", "text/plain"};
        return Reply{200, found->second.bytes, "application/octet-stream"};
    }
    if (method == "MKCOL") {
        if (exists)
            return Reply{405, {}, {}};
        // Only the direct parent is looked up: MKCOL on "/personal/a/b" answers 409 until
        // "/personal/a" exists, and no folders in between are created.
        const auto parent = tree_.find(parentOf(path));
        if (parent == tree_.end() || !parent->second.folder)
            return Reply{409, {}, {}};
        const std::time_t now = std::time(nullptr);
        tree_[path] = Node{true, std::string(), now, now};
        return Reply{201, {}, {}};
    }
    if (method == "PUT") {
        if (exists && found->second.folder)
            return Reply{405, {}, {}};
        const auto parent = tree_.find(parentOf(path));
        if (parent == tree_.end() || !parent->second.folder)
            return Reply{404, {}, {}};
        const std::time_t now = std::time(nullptr);
        // Overwriting a file renews its modification time and keeps its creation time. The new
        // node is built in full before it replaces the old one, so reading through found is still
        // valid here.
        tree_[path] = Node{false, request.body, now, exists ? found->second.created : now};
        return Reply{exists ? 204 : 201, {}, {}};
    }
    if (method == "DELETE") {
        if (!exists)
            return Reply{404, {}, {}};
        if (path == "/")
            return Reply{403, {}, {}};
        eraseTree(path);
        return Reply{204, {}, {}};
    }
    return Reply{405, {}, {}};
}

// Puts the paths in exactly as given, with no encoding, no trailing slash for folders and no
// prefix, so the caller must pass text that is fit for XML and for an href.
std::string StandInWatch::listing(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">";
    for (const std::string& folder : folders)
        xml += "<D:response><D:href>" + folder + "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
               "</D:resourcetype></D:prop></D:propstat></D:response>";
    for (const std::string& file : files)
        xml += "<D:response><D:href>" + file + "</D:href><D:propstat><D:prop><D:resourcetype/>"
               "<D:getcontentlength>16</D:getcontentlength></D:prop></D:propstat></D:response>";
    return xml + "</D:multistatus>";
}

// Lists the path itself first and then, for a folder, its direct children. Any depth other than
// "0" is treated as 1, "infinity" included.
StandInWatch::Reply StandInWatch::propFind(const std::string& path, const std::string& depth, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = tree_.find(path);
    if (found == tree_.end())
        return Reply{404, {}, {}};
    // A plain text search, so the names count wherever they stand in the request body; the other
    // properties are sent whatever was asked for.
    const bool quota = body.find("quota-available-bytes") != std::string::npos ||
                       body.find("quota-used-bytes") != std::string::npos;
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    xml += propFindResponse(path, found->second, quota);
    if (depth != "0" && found->second.folder) {
        // With playlistFilesFirst_ set, the first pass takes the playlist files and the second the
        // rest, so each child appears once. Otherwise the first pass takes all children in the
        // map's order and the loop ends after it.
        for (const bool playlistFiles : {true, false}) {
            for (const auto& [childPath, child] : tree_) {
                // 14 is the length of "/playlist.jspf". The slash is part of the comparison, so a
                // file such as "/personal/myplaylist.jspf" does not count.
                const bool playlistFile = childPath.size() >= 14 &&
                                          childPath.compare(childPath.size() - 14, 14, "/playlist.jspf") == 0;
                if (isDirectChild(path, childPath) && (!playlistFilesFirst_ || playlistFile == playlistFiles))
                    xml += propFindResponse(childPath, child, quota);
            }
            if (!playlistFilesFirst_)
                break;
        }
    }
    xml += "</D:multistatus>\n";
    return Reply{207, xml, "application/xml; charset=utf-8"};
}

// Reads the whole tree when quota is asked for, so the caller must hold mutex_, as propFind does.
std::string StandInWatch::propFindResponse(const std::string& path, const Node& node, bool quota) const {
    // Folders get a trailing slash in their href, except the root, which already ends in one. The
    // prefix goes in as set, outside the percent-encoding.
    std::string href = hrefPrefix_ + percentEncoded(node.folder && path != "/" ? path + "/" : path);
    std::string xml = "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>";
    if (node.folder) {
        xml += "<D:resourcetype><D:collection/></D:resourcetype>";
    } else {
        xml += "<D:resourcetype/><D:getcontenttype>application/octet-stream</D:getcontenttype>";
        xml += "<D:getcontentlength>" + std::to_string(node.bytes.size()) + "</D:getcontentlength>";
    }
    xml += "<D:creationdate>" + httpDate(node.created) + "</D:creationdate>";
    xml += "<D:getlastmodified>" + httpDate(node.modified) + "</D:getlastmodified>";
    if (quota) {
        // Adds up all stored files, not just those below this path, so every entry of a listing
        // reports the same figures. With 1000 bytes stored, 8589933592 are reported as available.
        std::uint64_t used = 0;
        for (const auto& entry : tree_)
            used += entry.second.bytes.size();
        xml += "<D:quota-available-bytes>" + std::to_string(kCapacity - used) + "</D:quota-available-bytes>";
        xml += "<D:quota-used-bytes>" + std::to_string(used) + "</D:quota-used-bytes>";
    }
    xml += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
    return xml;
}

}  // namespace testpeers
