#pragma once

#include "tests/peers/InMemoryWatch.h"
#include "tests/peers/MusicPeers.h"
#include "tests/peers/StandInWatch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Music {
class ConnectionManager;
}

namespace WebDav {
class Connection;
}

namespace synctest {

// The watch of a whole sync test: the stand-in behind stunnel among the
// music peers, or one held in memory, reached without sockets, TLS or
// processes through the sender a connection hands its sessions. What each
// answer of the watch means is decided in the service and below, and is
// checked there on the watch held in memory; the stand-in is for what only
// the real stack shows: the tunnel, the sender's attempts and time-outs, a
// link that drops.
class SyncWatch {
public:
    using Tree = std::map<std::string, std::string>;
    using Strings = std::vector<std::string>;
    // What a failed write leaves on the watch: nothing, the whole body, the
    // body with 4 KiB of it changed, or with one letter in the other case.
    using KeptCopy = testpeers::StandInWatch::KeptCopy;

    explicit SyncWatch(testpeers::MusicPeers& peers) : peers_(peers) {}

    // From now on the watch is held in memory; before the peers start.
    void holdInMemory();
    bool inMemory() const { return memory_ != nullptr; }

    // A connection to the watch of its own, as the program's refresh makes
    // one; the program's device makes the stand-in's itself.
    std::shared_ptr<WebDav::Connection> connection() const;
    // Hands out one such connection, for the device stack's services.
    std::shared_ptr<Music::ConnectionManager> memoryConnections() const;

    // The files and folders below the path (a folder reads as "<folder>"),
    // one of them, and changes to them.
    Tree tree(const std::string& under = "/personal") const;
    bool holds(const std::string& path) const;
    std::optional<std::string> file(const std::string& path) const;
    // Bytes "<folder>" make a folder.
    void add(const std::string& path, const std::string& bytes);
    void take(const std::string& path);

    size_t requestCount() const;
    // The names of the audio files sent since the mark, in order, each
    // attempt once.
    Strings sentAudio(size_t from) const;
    // The requests since the mark, as the watch held in memory logged them.
    std::vector<testpeers::InMemoryWatch::LoggedRequest> requestsSince(size_t from) const;
    // Each write the watch took whole: its path and the digest of its body
    // (InMemoryWatch::bodyDigest).
    std::set<std::pair<std::string, uint64_t>> wholeWrites() const;

    // The watch answers the requests of the method on the path ('*' standing
    // for any part of one segment) with the status: the first times of them,
    // or every one with 0. Status 0 answers nothing, the link lost: a
    // request without a body is carried out first, a PUT's body is cut. With
    // a copy kept, a PUT's whole body is first stored as the copy says.
    void fail(const std::string& method, const std::string& path, int status, int times = 0,
              KeptCopy copy = KeptCopy::None);
    // The watch held in memory answers every request of the method on the
    // path ('*' as above) as told; with an occurrence, only the n-th (from
    // 1) from now on.
    void answer(const std::string& method, const std::string& path, const testpeers::InMemoryWatch::Answer& answer,
                int occurrence = 0);
    // The watch held in memory leaves the child out of every listing of the
    // folder, as a listing that lies.
    void leaveOut(const std::string& folder, const std::string& child);
    // Whether a fault set since the last clear met its request.
    bool faultMet() const;
    // How many requests the watch held in memory answered by a fault since
    // the last clear.
    size_t faultsMet() const;
    void clearFaults();

    // The watch held in memory goes away at a request: the later-th after
    // the first of the method on the path ('*' as above), which it answers as
    // told. From then on it neither carries out nor answers any request,
    // until it comes back.
    void goAwayAt(const std::string& method, const std::string& path, const testpeers::InMemoryWatch::Answer& atIt,
                  int later = 0);
    bool gone() const;
    void comeBack();

private:
    testpeers::MusicPeers& peers_;
    std::shared_ptr<testpeers::InMemoryWatch> memory_;
    // The faults set on the stand-in since the last clear, and those the
    // watch held in memory had answered by then.
    size_t faultsSet_ = 0;
    size_t faultsAnsweredBefore_ = 0;
    const std::shared_ptr<std::atomic<bool>> away_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace synctest
