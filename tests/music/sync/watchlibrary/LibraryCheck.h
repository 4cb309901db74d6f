#pragma once

#include "tests/music/sync/watchlibrary/LibraryAudit.h"
#include "tests/music/sync/watchlibrary/PostedReservation.h"
#include "tests/music/sync/watchlibrary/RandomLibrary.h"
#include "webdav/Client.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace librarycheck {

// A fault of the library that a case can still find, until it is fixed:
// a violation of the invariant, in a phase ("reading", "run", "healthy
// run"), of a case that has the trait, is not counted as new. Some traits
// belong to a folder ("odd master entry /personal/f1"): they match only a
// violation about that folder.
struct KnownOpenFault {
    const char* invariant;
    const char* phase;  // empty: any phase
    const char* trait;  // empty: any case
    const char* cause;
};
const std::vector<KnownOpenFault>& knownOpenFaults();

// A seed of the test whose case breaks a promise for a cause not yet
// classed; its findings are not counted as new.
struct KnownOpenSeed {
    uint64_t seed;
    const char* cause;
};
const std::vector<KnownOpenSeed>& knownOpenSeeds();

// What a case found, each violation with the phase it came in.
struct CaseReport {
    struct Found {
        std::string phase;
        Violation violation;
        const KnownOpenFault* known = nullptr;
    };
    LibraryCase library;
    // What makes the case what it is, to match the known faults: "fold
    // case", "invalid identities", "fault: 404 PROPFIND"...
    std::set<std::string> traits;
    std::vector<std::string> faults;
    // The requests of each phase as the watch answered them: "-- run", then
    // "PUT /personal/f1/k10.sbc 201"...
    std::vector<std::string> requests;
    std::vector<Found> found;

    bool hasNewFault() const;
    std::string describe() const;
    // The same with the requests of each phase, for a case run alone.
    std::string trace() const;
    // The new faults on one line: "run: deleted playlist; ...".
    std::string summary() const;
};

// Makes a case from the choices and runs it against an in-memory watch: a
// reading and a run with the case's faults, then a healthy run. The record
// of uploads is a file in the scratch folder; each run posts its
// reservation to the started web API of the reservation.
CaseReport runCase(Choices& choices, const std::string& scratchFolder, PostedReservation& reservation);

// A healthy run of the case's choice through the client alone, on a watch
// whose library the caller placed and whose files tree reads: nothing is
// lost, the run succeeds, and the watch then holds the choice whole and
// named, with the reservation posted for what it holds.
std::vector<Violation> runHealthyThrough(const LibraryCase& library, WebDav::Client& client,
                                         const std::function<Tree()>& tree,
                                         const std::shared_ptr<Music::UploadRecord>& record,
                                         PostedReservation& reservation);

}  // namespace librarycheck
