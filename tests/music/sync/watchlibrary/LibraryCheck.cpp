#include "tests/music/sync/watchlibrary/LibraryCheck.h"
#include "tests/music/sync/watchlibrary/CaseTraits.h"
#include "tests/music/sync/watchlibrary/Evidence.h"
#include "tests/music/sync/watchlibrary/LibraryRun.h"
#include "tests/music/sync/watchlibrary/ReadingAudit.h"
#include "tests/music/sync/watchlibrary/ReservationAudit.h"
#include "tests/music/sync/watchlibrary/WorldAudit.h"

#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RoomBeside.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "webdav/Client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace librarycheck {

namespace {

using Music::PersonalMusicCache;
using testpeers::InMemoryWatch;

// The room the library would reserve: its playlists and the room beside
// them, where a folder whose playlist file could not be read counts by what
// its listing showed. Ghost files listed but not there may stay reserved:
// the library cannot tell them from files whose delete the watch answered
// wrongly. A room not known leaves the reservation standing, which no
// reading here posted.
void checkReservation(PersonalMusicCache& cache, const Tree& tree, std::vector<Violation>& found,
                      uint64_t ghostBytes = 0) {
    const PersonalMusicCache::PlaylistMap loaded = cache.loadedPlaylists();
    uint64_t playlistBytes = 0;
    for (const auto& playlist : loaded)
        playlistBytes += uint64_t(std::max<int64_t>(playlist.second->sizeInBytes(), 0));
    const Music::RoomBeside beside = cache.roomBeside(loaded);
    if (!beside.known)
        return;
    const uint64_t reserved = beside.withPlaylists(playlistBytes);
    const uint64_t held = LibraryView::of(tree).heldBytes;
    if (reserved < held || reserved > held + ghostBytes)
        found.push_back({"reservation", "reserves " + std::to_string(reserved) + " B, the watch holds " +
                                            std::to_string(held) + " B under /personal/"});
}

// The library read back holds every playlist file the watch holds, a file
// whose delete the watch refused included: what it leaves out, the verdict
// cannot weigh. Copies of one identity share a key in the library's maps and
// are left to the other checks.
void checkReadBackHoldsTheWatch(PersonalMusicCache& cache, const Tree& tree, bool foldCase,
                                std::vector<Violation>& found) {
    const auto spelt = [foldCase](std::string path) {
        if (foldCase)
            std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return path;
    };
    std::set<std::string> held;
    for (const auto& loaded : cache.loadedPlaylists())
        held.insert(spelt(loaded.second->remotePath));
    const LibraryView view = LibraryView::of(tree);
    for (const auto& playlist : view.playlists) {
        if (!playlist.second.identity.empty() && view.holding(playlist.second.identity).size() > 1)
            continue;
        if (!held.count(spelt(playlist.first)))
            found.push_back({"uncounted playlist", playlist.first + " is on the watch but not in the read-back",
                             WebDav::Path(playlist.first).parent().str()});
    }
}

// The folders a listing left out what the library knew of: a trait of the
// case and of each folder.
void noteToldApart(const Evidence& evidence, std::set<std::string>& traits) {
    for (const std::string& folder : evidence.toldApart()) {
        traits.insert("known playlist file left out");
        traits.insert("known playlist file left out " + folder);
    }
}

void checkCut(const RunOutcome& outcome, std::vector<Violation>& found) {
    if (outcome.wholeAfterCut)
        found.push_back({"whole after a cut", outcome.why});
}

std::vector<InMemoryWatch::LoggedRequest> requestsSince(const InMemoryWatch& watch, size_t from) {
    const auto all = watch.requests();
    return std::vector<InMemoryWatch::LoggedRequest>(all.begin() + long(std::min(from, all.size())), all.end());
}

// The audio files the record names in the watch's folders.
std::set<std::string> recordedFiles(Music::UploadRecord& record, const Tree& tree) {
    std::set<std::string> files;
    for (const auto& node : tree) {
        const WebDav::Path path(node.first);
        if (node.second != "<folder>" || path.parent().str() != "/personal")
            continue;
        for (const Music::UploadRecord::Upload& upload : record.uploadsIn(path))
            files.insert(upload.path);
    }
    return files;
}

void noteRequests(const std::string& phase, const std::vector<InMemoryWatch::LoggedRequest>& requests,
                  std::vector<std::string>& noted) {
    noted.push_back("-- " + phase);
    for (const auto& request : requests) {
        noted.push_back(request.method + " " + request.path + " " + std::to_string(request.status) +
                        (request.carriedOut ? "" : " (not carried out)"));
    }
}

bool matches(const KnownOpenFault& known, const std::string& phase, const Violation& violation,
             const std::set<std::string>& traits) {
    const std::string trait = known.trait;
    return violation.invariant == known.invariant && (!*known.phase || phase == known.phase) &&
           (trait.empty() || traits.count(trait) || traits.count(trait + " " + violation.folder));
}


}  // namespace

std::vector<Violation> runHealthyThrough(const LibraryCase& library, WebDav::Client& client,
                                         const std::function<Tree()>& tree,
                                         const std::shared_ptr<Music::UploadRecord>& record,
                                         PostedReservation& reservation) {
    PhaseRecord phase;
    phase.before = tree();
    reservation.hold(LibraryView::of(phase.before).heldBytes);
    const auto cache = PersonalMusicCache::create();
    cache->setUploadRecord(record);
    const PathExists exists = [&tree](const std::string& path) { return tree().count(path) != 0; };
    const RunOutcome outcome = runChoice(library, *cache, client, exists, record.get(), reservation);
    phase.after = tree();
    std::vector<Violation> found;
    checkDeletes(library, phase, found);
    if (!outcome.success)
        found.push_back({"not healed", outcome.why});
    checkSuccess(library, phase.after, found);
    if (outcome.readBack)
        checkPostedReservation(outcome.reservation, !outcome.reservationNeverLower, phase, 0, library.foldCase, found);
    return found;
}

bool CaseReport::hasNewFault() const {
    for (const Found& each : found) {
        if (!each.known)
            return true;
    }
    return false;
}

std::string CaseReport::describe() const {
    std::ostringstream out;
    out << "library:\n" << library.describe();
    out << "traits:";
    for (const std::string& trait : traits)
        out << " [" << trait << "]";
    out << "\nfaults answered:\n";
    for (const std::string& fault : faults)
        out << "  " << fault << "\n";
    out << "found:\n";
    for (const Found& each : found) {
        out << "  " << each.phase << ": " << each.violation.invariant << ": " << each.violation.detail
            << (each.known ? std::string(" (known: ") + each.known->cause + ")" : std::string()) << "\n";
    }
    return out.str();
}

std::string CaseReport::trace() const {
    std::string text = describe() + "requests:\n";
    for (const std::string& request : requests)
        text += "  " + request + "\n";
    return text;
}

std::string CaseReport::summary() const {
    std::set<std::string> seen;
    std::string line;
    for (const Found& each : found) {
        const std::string text = each.phase + ": " + each.violation.invariant;
        if (!each.known && seen.insert(text).second)
            line += (line.empty() ? "" : "; ") + text;
    }
    return line;
}

CaseReport runCase(Choices& choices, const std::string& scratchFolder, PostedReservation& reservation) {
    static std::atomic<unsigned> counter{0};
    CaseReport report;
    report.library = makeCase(choices);
    const LibraryCase& library = report.library;
    const auto watch = InMemoryWatch::create(watchOptions(library));
    watch->setListingOrder(listingOrderOf(library));
    const std::string recordPath = scratchFolder + "/case" + std::to_string(counter++) + ".uploads";
    std::remove(recordPath.c_str());
    auto record = std::make_shared<Music::UploadRecord>(recordPath);
    // The notes of the watch's folders outlast a connection as the record
    // does: the program hands every connection to the watch the same.
    const std::string notesPath = recordPath + Music::FolderNotes::kExtension;
    std::remove(notesPath.c_str());
    auto notes = std::make_shared<Music::FolderNotes>(notesPath);
    placeOnWatch(library, *watch, *record, recordPath);
    placeWorld(library, *watch);
    report.traits = caseTraits(library);

    std::vector<std::pair<std::string, Violation>> found;
    auto note = [&found](const std::string& phase, const std::vector<Violation>& violations) {
        for (const Violation& violation : violations)
            found.push_back({phase, violation});
    };
    WebDav::Client client(watch, nullptr);
    const PathExists exists = [&watch](const std::string& path) { return watch->exists(path); };
    // The reservation the web API holds: what the watch held when the case
    // began, until a run posts another.
    reservation.hold(LibraryView::of(watch->tree()).heldBytes);
    auto checkPosted = [&library](const RunOutcome& outcome, const PhaseRecord& phase, uint64_t ghostBytes,
                                  std::vector<Violation>& violations) {
        if (outcome.readBack)
            checkPostedReservation(outcome.reservation, !outcome.reservationNeverLower, phase, ghostBytes,
                                   library.foldCase, violations);
    };

    std::set<std::string> misListedEver;
    // Whether the record named no file on the watch when the case began:
    // the library then knows of no folder a first 404 on the root contradicts.
    bool recordedNothing = true;
    // The children listings left out unknowably: the notes the library
    // keeps of their folders leave them out until a listing shows them.
    std::set<std::string> leftOut;
    // The files whose delete the watch carried out but answered with a
    // failure: the notes count them until a listing of their folder settles
    // them.
    std::map<std::string, uint64_t> unsettled;
    // The library of the reading and of the first run is one, as a
    // connection's reading and the sync after it share it: what the
    // reading read whole is its evidence in the run.
    Evidence evidence(library.foldCase);
    const auto connection = PersonalMusicCache::create();
    connection->setUploadRecord(record);
    connection->setFolderNotes(notes);
    RandomFaults faults(choices, library.faultRate, library.lockedFile, library.world.oddBodies);
    LastingFault lasting(library);
    watch->setHook([&faults, &lasting](const InMemoryWatch::Request& request) {
        const auto answer = lasting.answer(request);
        return answer ? answer : faults.answer(request);
    });
    // The faults of a phase, the lasting one's too.
    const auto faultedSoFar = [&faults, &lasting] {
        std::set<size_t> faulted = faults.faulted();
        faulted.insert(lasting.faulted().begin(), lasting.faulted().end());
        return faulted;
    };
    // The program ends and starts again with its notes and record as the
    // world damaged them.
    const auto restartWithDamage = [&](int phase) {
        if (library.world.damagedBefore != phase)
            return false;
        damageFile(recordPath, library.world.record);
        damageFile(notesPath, library.world.notes);
        record = std::make_shared<Music::UploadRecord>(recordPath);
        notes = std::make_shared<Music::FolderNotes>(notesPath);
        return true;
    };
    // The promises every phase keeps in any world.
    const auto checkWorld = [&library](const PhaseRecord& phase, std::vector<Violation>& violations) {
        checkNoHalfFolder(phase, violations);
        checkEveryFileTried(library, phase, violations);
        checkUnreadableKept(phase, violations);
        checkNothingShrunk(library, phase, violations);
    };
    {
        PhaseRecord reading;
        faults.startPhase("reading");
        lasting.startPhase(0);
        reading.before = watch->tree();
        reading.recorded = recordedFiles(*record, reading.before);
        recordedNothing = reading.recorded.empty();
        const auto read = connection->update(client);
        reading.after = watch->tree();
        reading.requests = watch->requests();
        reading.faulted = faultedSoFar();
        reading.misListed = evidence.misListedWithout(reading);
        reading.rootsTakenForEmpty = rootsTakenForEmpty(reading.requests, 0, !read.hasError(), recordedNothing);
        leftOut = leftOutUnseen(leftOut, reading, library.foldCase);
        unsettled = deletedUnsettled(unsettled, reading, library.foldCase);
        misListedEver.insert(faults.misListed().begin(), faults.misListed().end());
        noteRequests("reading", reading.requests, report.requests);
        std::vector<Violation> violations;
        checkDeletes(library, reading, violations);
        checkRequestsInRoot(reading, violations);
        checkFolderDeletes(reading, library.foldCase, violations);
        checkMasterWrites(reading, violations);
        checkNoWriteOverUnread(reading, library.foldCase, violations);
        checkUnreadMaster(reading, faults.answered(), violations);
        checkUnreadPlaylistFiles(reading, faults.faulted(), false, violations);
        checkFailedRoot(reading, read.hasError(), violations);
        checkWorld(reading, violations);
        if (!read.hasError() && watch->faultsAnswered() == 0)
            checkReservation(*connection, reading.after, violations, faults.ghostBytes());
        note("reading", violations);
        noteToldApart(evidence, report.traits);
        if (connection->holdsUnreadFolders())
            report.traits.insert("unread folder");
    }
    std::shared_ptr<PersonalMusicCache> last = connection;
    for (int run = 1; run <= library.faultyRuns; ++run) {
        const std::string name = run == 1 ? "run" : "second run";
        // A second run is a connection of its own, handed what the screens
        // were last shown and, as every connection, the record and the
        // notes.
        if (run > 1) {
            const bool restarted = restartWithDamage(run);
            const auto next = PersonalMusicCache::create();
            next->setUploadRecord(record);
            next->setFolderNotes(notes);
            if (library.lastShown && !restarted)
                next->setLastShown(last->loadedPlaylists());
            last = next;
            evidence = Evidence(library.foldCase);
        }
        PhaseRecord phase;
        faults.startPhase(name);
        lasting.startPhase(run);
        phase.before = watch->tree();
        phase.recorded = recordedFiles(*record, phase.before);
        const size_t from = watch->requestCount();
        const RunOutcome outcome = runChoice(library, *last, client, exists, record.get(), reservation);
        phase.after = watch->tree();
        phase.requests = requestsSince(*watch, from);
        phase.faulted = faultedSoFar();
        phase.sentFor = outcome.sentFor;
        listingsOf(watch->requests(), phase);
        phase.storedUnseen = storedUnseen(watch->requests(), library.foldCase);
        phase.misListed = evidence.misListedWithout(phase);
        phase.rootsTakenForEmpty = rootsTakenForEmpty(watch->requests(), from, outcome.readBack, recordedNothing);
        phase.leftOutUnseen = leftOutUnseen(leftOut, phase, library.foldCase);
        leftOut = phase.leftOutUnseen;
        phase.deletedUnsettled = deletedUnsettled(unsettled, phase, library.foldCase);
        unsettled = phase.deletedUnsettled;
        misListedEver.insert(faults.misListed().begin(), faults.misListed().end());
        noteRequests(name, phase.requests, report.requests);
        std::vector<Violation> violations;
        checkDeletes(library, phase, violations);
        checkRequestsInRoot(phase, violations);
        checkFolderDeletes(phase, library.foldCase, violations);
        checkMasterWrites(phase, violations);
        checkNoWriteOverUnread(phase, library.foldCase, violations);
        checkUnreadPlaylistFiles(phase, faults.faulted(), outcome.success, violations);
        checkContradictedRoot(phase, outcome.success, violations);
        // SUCCESS is weighed against the watch's files as the check reads
        // them, whatever the listings of the run showed.
        if (outcome.success)
            checkSuccess(library, phase.after, violations);
        checkPosted(outcome, phase, faults.ghostBytesOfTheCase(), violations);
        checkNoSecondFolder(phase, library.foldCase, violations);
        if (outcome.readBack && phase.misListed.empty() && !last->holdsUnreadFolders())
            checkReadBackHoldsTheWatch(*last, phase.after, library.foldCase, violations);
        checkCut(outcome, violations);
        checkWorld(phase, violations);
        note(name, violations);
        noteToldApart(evidence, report.traits);
        if (outcome.leftUnread)
            report.traits.insert("unread folder");
    }
    for (const std::string& kind : faults.kinds()) {
        report.traits.insert("fault: " + kind);
        if (kind.find("after the write DELETE") != std::string::npos)
            report.traits.insert("delete carried out but refused");
    }
    report.faults = faults.answered();
    report.faults.insert(report.faults.end(), lasting.answered().begin(), lasting.answered().end());

    // What the faulty phases left on the watch that the library could not
    // know for whole: audio files the watch stored while it answered a
    // failure, and those no playlist file came to list before the run
    // ended, which the library lets go once their folder is read.
    std::set<std::string> unknowable;
    std::map<std::string, std::set<std::string>> unlisted;
    // Folders whose playlist file the watch refused: what it was to list,
    // recorded or sent, goes. So does what a folder holds once its playlist
    // file was deleted: a copy let go, whose files a refused delete left.
    std::set<std::string> foldersLetGo;
    for (const auto& request : watch->requests()) {
        if (request.method == "DELETE" && request.carriedOut && Music::WatchLayout::isPlaylistFile(request.path))
            foldersLetGo.insert(WebDav::Path(request.path).parent().str());
        if (request.method != "PUT")
            continue;
        const std::string folder = WebDav::Path(request.path).parent().str();
        const bool answered = request.status >= 200 && request.status < 300;
        if (request.path == folder + "/playlist.jspf") {
            if (answered)
                unlisted.erase(folder);
            else
                foldersLetGo.insert(folder);
        } else if (!request.carriedOut) {
            continue;
        } else if (!answered) {
            unknowable.insert(request.path);
        } else {
            unlisted[folder].insert(request.path);
        }
    }
    for (const auto& folder : unlisted)
        unknowable.insert(folder.second.begin(), folder.second.end());
    // A record damaged while the program was not running no longer tells
    // which files no playlist file lists went whole.
    if (library.world.record != World::Damage::None)
        unlistedByAnyPlaylist(watch->tree(), unknowable);
    watch->clearFaults();
    lasting.startPhase(3);
    watch->setHook([&lasting](const InMemoryWatch::Request& request) { return lasting.answer(request); });
    {
        const bool restarted = restartWithDamage(3);
        PhaseRecord healthy;
        healthy.before = watch->tree();
        healthy.recorded = recordedFiles(*record, healthy.before);
        const size_t from = watch->requestCount();
        const auto cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        cache->setFolderNotes(notes);
        if (library.lastShown && !restarted)
            cache->setLastShown(last->loadedPlaylists());
        const RunOutcome outcome = runChoice(library, *cache, client, exists, record.get(), reservation);
        healthy.after = watch->tree();
        healthy.requests = requestsSince(*watch, from);
        healthy.sentFor = outcome.sentFor;
        listingsOf(watch->requests(), healthy);
        healthy.faulted = lasting.faulted();
        healthy.storedUnseen = storedUnseen(watch->requests(), library.foldCase);
        healthy.leftOutUnseen = leftOutUnseen(leftOut, healthy, library.foldCase);
        healthy.deletedUnsettled = deletedUnsettled(unsettled, healthy, library.foldCase);
        noteRequests("healthy run", healthy.requests, report.requests);
        std::vector<Violation> violations;
        checkDeletes(library, healthy, violations);
        checkRequestsInRoot(healthy, violations);
        checkFolderDeletes(healthy, library.foldCase, violations);
        checkMasterWrites(healthy, violations);
        checkNoWriteOverUnread(healthy, library.foldCase, violations);
        checkPosted(outcome, healthy, 0, violations);
        if (outcome.readBack)
            checkReadBackHoldsTheWatch(*cache, healthy.after, library.foldCase, violations);
        if (!outcome.success && library.world.lastsForGood()) {
            // A folder bounds what it holds back only once it stayed unread
            // the same way at readings in a row, counted in the notes, which
            // the world may have damaged before the healthy run: the promise
            // is kept within that many runs more.
            RunOutcome settled = outcome;
            for (unsigned more = 0; !settled.success && more < kReadingsToBound; ++more) {
                const auto again = PersonalMusicCache::create();
                again->setUploadRecord(record);
                again->setFolderNotes(notes);
                settled = runChoice(library, *again, client, exists, record.get(), reservation);
            }
            if (!settled.success)
                checkNotHeldBackForGood(library, watch->tree(), settled.why, violations);
        } else {
            if (!outcome.success)
                violations.push_back({"not healed", outcome.why});
            checkSuccess(library, healthy.after, violations);
        }
        checkWorld(healthy, violations);
        std::set<std::string> unknowableFolders = misListedEver;
        unknowableFolders.insert(foldersLetGo.begin(), foldersLetGo.end());
        checkNothingSentTwice(healthy, unknowable, unknowableFolders, violations);
        checkNoSecondFolder(healthy, library.foldCase, violations);
        note("healthy run", violations);
    }
    std::remove(recordPath.c_str());
    std::remove(notesPath.c_str());

    for (const auto& each : found) {
        CaseReport::Found entry{each.first, each.second, nullptr};
        for (const KnownOpenFault& known : knownOpenFaults()) {
            if (matches(known, each.first, each.second, report.traits)) {
                entry.known = &known;
                break;
            }
        }
        report.found.push_back(entry);
    }
    return report;
}

}  // namespace librarycheck
