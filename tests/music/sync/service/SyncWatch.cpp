#include "tests/music/sync/service/SyncWatch.h"

#include "music/sync/devicedata/ConnectionManager.h"
#include "webdav/Connection.h"
#include "webdav/MVWebDavAPI.h"
#include "webdav/Path.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace synctest {

namespace {

using testpeers::InMemoryWatch;

// One connection, whose sessions send to the watch held in memory.
class MemoryConnections : public Music::ConnectionManager {
public:
    explicit MemoryConnections(std::shared_ptr<WebDav::Connection> connection) : connection_(std::move(connection)) {}

    // The tracker is ignored: whichever one asks gets the same connection, and releaseConnection
    // leaves it in place for the next caller.
    std::shared_ptr<WebDav::Connection> connection(const std::shared_ptr<Music::Tracker>&) override {
        return connection_;
    }
    void releaseConnection() override {}

private:
    const std::shared_ptr<WebDav::Connection> connection_;
};

// The copy a failing watch keeps of a write, as the stand-in keeps it.
std::string keptCopy(std::string bytes, SyncWatch::KeptCopy copy) {
    if (copy == SyncWatch::KeptCopy::Altered) {
        // At most 4096 bytes around the middle change and the length stays the same: for 10000
        // bytes, those from 2952 up to 7048. A shorter body changes throughout. XOR with a nonzero
        // value guarantees that each byte touched really differs.
        const size_t changed = std::min<size_t>(4096, bytes.size());
        for (size_t i = (bytes.size() - changed) / 2, end = i + changed; i < end; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    } else if (copy == SyncWatch::KeptCopy::OneLetter) {
        // The search starts at the middle and stops at the first letter, whose case bit is
        // flipped, so "abcd" becomes "abCd". A body with no letter from its middle on is kept
        // unchanged.
        for (size_t i = bytes.size() / 2; i < bytes.size(); ++i) {
            if (std::isalpha(static_cast<unsigned char>(bytes[i]))) {
                bytes[i] = static_cast<char>(bytes[i] ^ 0x20);
                break;
            }
        }
    }
    return bytes;
}

bool isAudioFile(const std::string& name) {
    // The length test comes first because size() - 4 would wrap round for a shorter name; it also
    // rules out a bare ".sbc".
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".sbc") == 0;
}

}  // namespace

void SyncWatch::holdInMemory() {
    memory_ = InMemoryWatch::create();
}

std::shared_ptr<WebDav::Connection> SyncWatch::connection() const {
    if (!memory_)
        return WebDav::Connection::create({peers_.watchUrl(), testpeers::MusicPeers::WatchKey, true},
                                          std::make_shared<MVWebDavAPI>());
    // The lambda captures this local pointer rather than the member, so the connection keeps its
    // watch alive by itself and stays with it even if memory_ is replaced later.
    const std::shared_ptr<InMemoryWatch> memory = memory_;
    return WebDav::Connection::createWithSenders({"memory:", "", false}, [memory] { return memory; });
}

std::shared_ptr<Music::ConnectionManager> SyncWatch::memoryConnections() const {
    return std::make_shared<MemoryConnections>(connection());
}

SyncWatch::Tree SyncWatch::tree(const std::string& under) const {
    return memory_ ? memory_->tree(under) : peers_.watch.tree(under);
}

bool SyncWatch::holds(const std::string& path) const {
    return memory_ ? memory_->exists(path) : peers_.watch.exists(path);
}

std::optional<std::string> SyncWatch::file(const std::string& path) const {
    return memory_ ? memory_->fileContent(path) : peers_.watch.fileContent(path);
}

void SyncWatch::add(const std::string& path, const std::string& bytes) {
    // The same marker that tree() shows for a folder, so an entry read there can be added back as
    // it is.
    const bool folder = bytes == "<folder>";
    if (memory_ && folder)
        memory_->addFolder(path);
    else if (memory_)
        memory_->addFile(path, bytes);
    else if (folder)
        peers_.watch.addFolder(path);
    else
        peers_.watch.addFile(path, bytes);
}

void SyncWatch::take(const std::string& path) {
    if (memory_)
        memory_->remove(path);
    else
        peers_.watch.remove(path);
}

size_t SyncWatch::requestCount() const {
    return memory_ ? memory_->requestCount() : peers_.watch.requests().size();
}

// Counts attempts, not successes: a PUT that was refused or cut is listed too, and a file sent
// twice appears twice. A mark at or past the end of the log gives an empty list.
SyncWatch::Strings SyncWatch::sentAudio(size_t from) const {
    Strings sent;
    const auto note = [&sent](const std::string& method, const std::string& path) {
        const std::string name = WebDav::Path(path).fileName();
        if (method == "PUT" && isAudioFile(name))
            sent.push_back(name);
    };
    if (memory_) {
        const auto requests = memory_->requests();
        for (size_t i = from; i < requests.size(); ++i)
            note(requests[i].method, requests[i].path);
    } else {
        const auto requests = peers_.watch.requests();
        for (size_t i = from; i < requests.size(); ++i)
            note(requests[i].method, requests[i].target);
    }
    return sent;
}

std::vector<InMemoryWatch::LoggedRequest> SyncWatch::requestsSince(size_t from) const {
    std::vector<InMemoryWatch::LoggedRequest> requests = memory_->requests();
    // The mark is capped at the log's size, since advancing an iterator past the end is undefined;
    // a mark too large yields no requests.
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(std::min(from, requests.size())));
    return requests;
}

// Being a set, it holds the same body written twice to one path once, while two different bodies
// on that path give two entries.
std::set<std::pair<std::string, uint64_t>> SyncWatch::wholeWrites() const {
    std::set<std::pair<std::string, uint64_t>> writes;
    if (memory_) {
        for (const auto& request : memory_->requests()) {
            if (request.method == "PUT" && request.complete)
                writes.emplace(request.path, request.bodyDigest);
        }
    } else {
        for (const auto& request : peers_.watch.requests()) {
            if (request.method == "PUT" && request.complete)
                writes.emplace(request.target, InMemoryWatch::bodyDigest(request.body));
        }
    }
    return writes;
}

void SyncWatch::fail(const std::string& method, const std::string& path, int status, int times, KeptCopy copy) {
    if (memory_) {
        // The flag given to lost is false only for a PUT with no copy kept, the one case where the
        // request must leave nothing behind.
        InMemoryWatch::Answer answer = status == 0
                                           ? InMemoryWatch::Answer::lost(method != "PUT" || copy != KeptCopy::None)
                                           : InMemoryWatch::Answer::withStatus(status, copy != KeptCopy::None);
        // Only the altered copies need a function to change the body; None and Whole are settled
        // by the flag passed above.
        if (copy != KeptCopy::None && copy != KeptCopy::Whole)
            answer.kept = [copy](const std::string& body) { return keptCopy(body, copy); };
        if (times == 0)
            memory_->failRequest(method, path, answer);
        // One fault per occurrence, counted from 1: times = 2 plants faults for the first and
        // second matching requests, and the third goes through.
        for (int i = 1; i <= times; ++i)
            memory_->failRequest(method, path, answer, i);
        return;
    }
    // Every one: more than any run sends.
    for (int i = 0; i < (times == 0 ? 40 : times); ++i) {
        // Tested before the status, because a kept copy can go with status 0 as well, and the cut
        // in the next branch would lose the body.
        if (copy != KeptCopy::None)
            peers_.watch.failRequestAfterBody(method, path, status, copy);
        else if (status == 0)
            peers_.watch.dropRequestMidBody(method, path);
        else
            peers_.watch.failRequest(method, path, status);
        // Counts faults planted, not calls, so that faultMet can compare it with those still
        // waiting: of 2 planted, 1 waiting means one was met.
        ++faultsSet_;
    }
}

void SyncWatch::answer(const std::string& method, const std::string& path, const InMemoryWatch::Answer& answer,
                       int occurrence) {
    memory_->failRequest(method, path, answer, occurrence);
}

void SyncWatch::leaveOut(const std::string& folder, const std::string& child) {
    answer("PROPFIND", folder, InMemoryWatch::Answer::listingWithout(child));
}

bool SyncWatch::faultMet() const {
    return memory_ ? memory_->faultsAnswered() > faultsAnsweredBefore_ : peers_.watch.faultsWaiting() < faultsSet_;
}

size_t SyncWatch::faultsMet() const {
    return memory_->faultsAnswered() - faultsAnsweredBefore_;
}

void SyncWatch::clearFaults() {
    if (memory_) {
        memory_->clearFaults();
        // Taken after the clear as the new baseline, so faultMet and faultsMet count only what is
        // answered from here on.
        faultsAnsweredBefore_ = memory_->faultsAnswered();
    } else {
        peers_.watch.clearFaults();
    }
    faultsSet_ = 0;
}

void SyncWatch::goAwayAt(const std::string& method, const std::string& path, const InMemoryWatch::Answer& atIt,
                         int later) {
    const auto matches = InMemoryWatch::pathLike(path);
    // The hook gets its own hold on the flag, so it can set it during a request while gone() reads
    // the same value.
    const auto away = away_;
    // Counted from the first request that matches; -1 before it.
    const auto seen = std::make_shared<std::atomic<int>>(-1);
    memory_->setHook([=](const InMemoryWatch::Request& request) -> std::optional<InMemoryWatch::Answer> {
        if (away->load())
            return InMemoryWatch::Answer::lost();
        // Once the first match has set the count to 0, each further request adds one, whatever its
        // method or path. With later = 2, the match and the request after it go through, and the
        // second after it gets atIt.
        if (seen->load() < 0 && request.method == method && matches(request.path))
            seen->store(0);
        else if (seen->load() >= 0)
            ++*seen;
        if (seen->load() != later)
            return std::nullopt;
        // Set before returning, so the request that gets atIt is the last one answered; the test
        // at the top of the hook loses those that follow.
        away->store(true);
        return atIt;
    });
}

bool SyncWatch::gone() const {
    return away_->load();
}

void SyncWatch::comeBack() {
    memory_->setHook(nullptr);
    // The flag outlives the hook, so it must be reset here: a later goAwayAt would otherwise find
    // it set and lose every request from the start.
    away_->store(false);
}

}  // namespace synctest
