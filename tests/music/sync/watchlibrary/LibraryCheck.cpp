#include "tests/music/sync/watchlibrary/LibraryCheck.h"
#include "tests/music/sync/watchlibrary/ReadingAudit.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RunVerdict.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "webdav/Client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

namespace librarycheck {

namespace {

using Music::PersonalMusicCache;
using testpeers::InMemoryWatch;

// How a run of the user's choice ended.
struct RunOutcome {
    bool success = false;
    std::string why;  // why it did not succeed
    // A reading of the run left a folder unread.
    bool leftUnread = false;
    // The reading back after the run went through.
    bool readBack = false;
    // A lost link ended the run, and the library still took itself for
    // whole.
    bool wholeAfterCut = false;
};

bool endsWork(const WebDav::Result<>& result) {
    return result.hasError() && Music::WatchLayout::endsLibraryWork(result.error());
}

std::string errorText(const WebDav::Result<>& result) {
    return std::to_string(int(result.error()));
}

// Where the sync sends a playlist the library holds nowhere: into a folder
// of a new name, which neither the watch nor the record knows. The case's
// own folder for it is taken where that holds true, so that the case reads
// as its library says; else a new name after it.
std::string newFolderFor(const PlaylistSpec& spec, const InMemoryWatch& watch, Music::UploadRecord* record) {
    std::string folder = spec.folder;
    while (watch.exists(folder) || (record && !record->uploadsIn(WebDav::Path(folder)).empty()))
        folder += "n";
    return folder;
}

// The user's choice carried out on a read library as a sync does: the
// unticked playlists go, then each chosen one gets the tracks its copy on
// the watch lacks and is saved. A playlist the library does not hold waits
// while a folder could not be read. A failed step is noted to explain a
// failed verdict; true when it lost the watch, which ends the run.
bool carryOutChoice(const LibraryCase& library, PersonalMusicCache& cache, WebDav::Client& client,
                    const InMemoryWatch& watch, Music::UploadRecord* record, RunOutcome& outcome) {
    // Whether the result ends the run; a failure is noted.
    auto ends = [&outcome](const WebDav::Result<>& result, const std::string& step) {
        if (result.hasError() && outcome.why.empty())
            outcome.why = step + " failed (" + errorText(result) + ")";
        return endsWork(result);
    };
    bool removed = false;
    for (const auto& loaded : cache.loadedPlaylists()) {
        if (!loaded.first.empty() && library.unticked.count(loaded.first)) {
            cache.removePlaylist(WebDav::Path(loaded.second->remotePath));
            removed = true;
        }
    }
    // Whether the flush ends the run; one cut by a lost link leaves the
    // library not whole.
    auto flushEnds = [&](const std::string& step) {
        const WebDav::Result<> flushed = cache.flush(client);
        outcome.wholeAfterCut = endsWork(flushed) && cache.isWhole();
        return ends(flushed, step);
    };
    if (removed && flushEnds("the removals' flush"))
        return true;
    std::set<std::string> done;
    for (const PlaylistSpec& spec : library.playlists) {
        if (!library.chosen.count(spec.identity.text) || !done.insert(spec.identity.text).second)
            continue;
        // What the watch's files hold decides what is sent, as the sync's
        // plan decides from the library it read.
        auto held = cache.loadedPlaylistWithIdentity(spec.identity.text);
        if (!held)
            held = cache.playlistWithIdentity(spec.identity.text);
        // So does a copy the master does not name, as the sync holds it
        // back, while an unread folder may hold the one it names.
        const bool unnamedCopy = held && cache.unnamedPlaylists().count(spec.identity.text) != 0 &&
                                 cache.mayBeInUnreadFolder(held->description);
        if ((!held && cache.holdsUnreadFolders()) || unnamedCopy) {
            if (outcome.why.empty())
                outcome.why = "'" + spec.identity.text + "' waits for an unread folder";
            continue;
        }
        const std::string folder =
            held ? WebDav::Path(held->remotePath).parent().str() : newFolderFor(spec, watch, record);
        // A track the watch refuses is left out; the others still go.
        std::vector<std::string> onWatch;
        for (const std::string& key : spec.keys) {
            const std::string path = audioPath(folder, key);
            bool present = false;
            for (const Music::RemoteTrackPtr& track : held ? held->tracks : std::vector<Music::RemoteTrackPtr>()) {
                present = present || (track->key() == key && track->state == Music::RemoteTrack::Present &&
                                      track->path.str() == path);
            }
            if (!present) {
                const std::string bytes = audioOf(key);
                const auto put =
                    client.putData(WebDav::Path(path), std::vector<char>(bytes.begin(), bytes.end()), true);
                // A body that went out whole without an answer is noted, as
                // the sync notes it: the watch may hold it whole.
                if (put.hasError() && put.error() == WebDav::Error::ConnectionFailure)
                    cache.recordUpload(uploadOf(spec, folder, key));
                if (ends(put, "the upload of " + path))
                    return true;
                if (put.hasError())
                    continue;
                cache.recordUpload(uploadOf(spec, folder, key));
            }
            onWatch.push_back(key);
        }
        if (onWatch.empty() && !spec.keys.empty())
            continue;
        cache.setPlaylist(userPlaylist(spec, folder, onWatch));
        if (flushEnds("the flush of '" + spec.identity.text + "'"))
            return true;
    }
    return false;
}

// Ghost files listed but not there may stay reserved: the library cannot
// tell them from files whose delete the watch answered wrongly.
void checkReservation(PersonalMusicCache& cache, const Tree& tree, std::vector<Violation>& found,
                      uint64_t ghostBytes = 0) {
    uint64_t reserved = cache.strayBytes();
    for (const auto& loaded : cache.loadedPlaylists())
        reserved += uint64_t(std::max<int64_t>(loaded.second->sizeInBytes(), 0));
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

void checkCut(const RunOutcome& outcome, std::vector<Violation>& found) {
    if (outcome.wholeAfterCut)
        found.push_back({"whole after a cut", outcome.why});
}

std::vector<InMemoryWatch::LoggedRequest> requestsSince(const InMemoryWatch& watch, size_t from) {
    const auto all = watch.requests();
    return std::vector<InMemoryWatch::LoggedRequest>(all.begin() + long(std::min(from, all.size())), all.end());
}

std::set<std::string> traitsOf(const LibraryCase& library) {
    std::set<std::string> traits;
    int invalid = 0;
    for (const PlaylistSpec& spec : library.playlists) {
        if (spec.keys.empty() && library.chosen.count(spec.identity.text))
            traits.insert("chosen without tracks");
        if (!spec.onWatch) {
            if (!spec.listed.empty())
                traits.insert("recorded uploads");
            continue;
        }
        invalid += spec.identity.isValid() ? 0 : 1;
        if (spec.duplicate)
            traits.insert("duplicates");
        if (spec.listed.size() < spec.keys.size())
            traits.insert("recorded uploads");
        const bool listsAFile = std::any_of(spec.listed.begin(), spec.listed.end(),
                                            [&spec](const std::string& key) { return !spec.missingAudio.count(key); });
        if (!listsAFile && spec.listed.size() < spec.keys.size())
            traits.insert("no listed file beside recorded uploads " + spec.folder);
        if (library.unticked.count(spec.identity.text))
            traits.insert("unticked " + spec.folder);
        for (const PlaylistSpec& other : library.playlists) {
            if (other.duplicate && other.identity.text == spec.identity.text && spec.listed.size() < spec.keys.size())
                traits.insert("copy with recorded uploads " + spec.folder);
        }
        if (!spec.missingAudio.empty())
            traits.insert("missing audio");
        if (spec.entry == PlaylistSpec::Entry::None)
            traits.insert("unnamed folder");
        else if (spec.entry != PlaylistSpec::Entry::Plain)
            traits.insert("odd master entry " + spec.folder);
    }
    for (const PlaylistSpec& spec : library.playlists) {
        if (spec.entry != PlaylistSpec::Entry::Plain && spec.entry != PlaylistSpec::Entry::None) {
            traits.insert("odd master entries");
            for (const PlaylistSpec& other : library.playlists) {
                if (other.folder != spec.folder && spec.identity.isValid() && other.identity.text == spec.identity.text)
                    traits.insert("copy of an odd master entry " + other.folder);
            }
        }
    }
    if (invalid > 0)
        traits.insert("invalid identity");
    if (invalid > 1)
        traits.insert("invalid identities");
    if (library.foldCase)
        traits.insert("fold case");
    if (library.masterMissing)
        traits.insert("no master");
    if (library.extraEntry)
        traits.insert("extra master entry");
    if (!library.strays.empty())
        traits.insert("strays");
    if (!library.unticked.empty())
        traits.insert("unticked");
    return traits;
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

// The user's choice as a run's verdict weighs it: each chosen playlist as
// the computer holds it, once, and the unticked identities.
Music::RunVerdict::Choice choiceOf(const LibraryCase& library) {
    Music::RunVerdict::Choice choice;
    std::set<std::string> taken;
    for (const PlaylistSpec& spec : library.playlists) {
        if (library.chosen.count(spec.identity.text) && taken.insert(spec.identity.text).second)
            choice.chosen.push_back(localPlaylist(spec));
    }
    choice.unchosen = library.unticked;
    return choice;
}

// One run of the choice: the reading, the choice, and the reading back
// that the sync does after it (a flush of what is left, then a reading).
RunOutcome runChoice(const LibraryCase& library, PersonalMusicCache& cache, WebDav::Client& client,
                     const InMemoryWatch& watch, Music::UploadRecord* record) {
    RunOutcome outcome;
    // A reading that fails ends the run before anything is sent, as the
    // sync ends it.
    const auto read = cache.update(client);
    outcome.leftUnread = cache.holdsUnreadFolders();
    if (read.hasError()) {
        outcome.why = "the reading failed (" + errorText(read) + ")";
        return outcome;
    }
    if (carryOutChoice(library, cache, client, watch, record, outcome))
        return outcome;
    const auto flushed = cache.flush(client);
    if (endsWork(flushed)) {
        outcome.why = "the read-back's flush lost the watch (" + errorText(flushed) + ")";
        outcome.wholeAfterCut = cache.isWhole();
        return outcome;
    }
    const auto reread = cache.update(client);
    outcome.leftUnread = outcome.leftUnread || cache.holdsUnreadFolders();
    if (reread.hasError()) {
        outcome.why = "the read-back failed (" + errorText(reread) + ")";
        outcome.wholeAfterCut = endsWork(reread) && cache.isWhole();
        return outcome;
    }
    outcome.readBack = true;
    // The library read back against the choice decides, as it decides a
    // sync's result; the steps that failed on the way do not.
    const Music::LibraryReadBack readBack = cache.readBack();
    const Music::RunVerdict::Choice choice = choiceOf(library);
    outcome.success = !Music::RunVerdict::decide(readBack, choice, {});
    if (!outcome.success) {
        const std::string step = outcome.why;
        outcome.why = Music::RunVerdict::shortfalls(readBack, choice).front() + (step.empty() ? "" : "; " + step);
    }
    return outcome;
}

}  // namespace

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

CaseReport runCase(Choices& choices, const std::string& scratchFolder) {
    static std::atomic<unsigned> counter{0};
    CaseReport report;
    report.library = makeCase(choices);
    const LibraryCase& library = report.library;
    InMemoryWatch::Options options;
    options.foldCase = library.foldCase;
    const auto watch = InMemoryWatch::create(options);
    const std::string recordPath = scratchFolder + "/case" + std::to_string(counter++) + ".uploads";
    std::remove(recordPath.c_str());
    auto record = std::make_shared<Music::UploadRecord>(recordPath);
    placeOnWatch(library, *watch, *record);
    report.traits = traitsOf(library);

    std::vector<std::pair<std::string, Violation>> found;
    auto note = [&found](const std::string& phase, const std::vector<Violation>& violations) {
        for (const Violation& violation : violations)
            found.push_back({phase, violation});
    };
    WebDav::Client client(watch, nullptr);

    std::set<std::string> misListedEver;
    // The faulty run, with its reading checked on its own.
    RandomFaults faults(choices, library.faultRate);
    watch->setHook([&faults](const InMemoryWatch::Request& request) { return faults.answer(request); });
    {
        PhaseRecord reading;
        faults.startPhase("reading");
        reading.before = watch->tree();
        reading.recorded = recordedFiles(*record, reading.before);
        const auto cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        const auto read = cache->update(client);
        reading.after = watch->tree();
        reading.requests = watch->requests();
        reading.misListed = faults.misListed();
        misListedEver = reading.misListed;
        noteRequests("reading", reading.requests, report.requests);
        std::vector<Violation> violations;
        checkDeletes(library, reading, violations);
        checkRequestsInRoot(reading, violations);
        checkMasterWrites(reading, violations);
        checkNoWriteOverUnread(reading, library.foldCase, violations);
        checkUnreadMaster(reading, faults.answered(), violations);
        checkUnreadPlaylistFiles(reading, faults.faulted(), false, violations);
        checkFailedRoot(reading, read.hasError(), violations);
        if (!read.hasError() && watch->faultsAnswered() == 0)
            checkReservation(*cache, reading.after, violations, faults.ghostBytes());
        note("reading", violations);
        if (cache->holdsUnreadFolders())
            report.traits.insert("unread folder");
    }
    {
        PhaseRecord run;
        faults.startPhase("run");
        run.before = watch->tree();
        run.recorded = recordedFiles(*record, run.before);
        const size_t from = watch->requestCount();
        const auto cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        const RunOutcome outcome = runChoice(library, *cache, client, *watch, record.get());
        run.after = watch->tree();
        run.requests = requestsSince(*watch, from);
        run.misListed = faults.misListed();
        misListedEver.insert(run.misListed.begin(), run.misListed.end());
        noteRequests("run", run.requests, report.requests);
        std::vector<Violation> violations;
        checkDeletes(library, run, violations);
        checkRequestsInRoot(run, violations);
        checkMasterWrites(run, violations);
        checkNoWriteOverUnread(run, library.foldCase, violations);
        checkUnreadPlaylistFiles(run, faults.faulted(), outcome.success, violations);
        checkContradictedRoot(run, outcome.success, violations);
        // A listing that left out a file that is there cannot be told from
        // the truth: the run's view is checked only without one.
        if (outcome.success && run.misListed.empty()) {
            checkReservation(*cache, run.after, violations, faults.ghostBytes());
            checkSuccess(library, run.after, violations);
        }
        if (outcome.readBack && run.misListed.empty() && !cache->holdsUnreadFolders())
            checkReadBackHoldsTheWatch(*cache, run.after, library.foldCase, violations);
        checkCut(outcome, violations);
        note("run", violations);
        if (outcome.leftUnread)
            report.traits.insert("unread folder");
    }
    for (const std::string& kind : faults.kinds()) {
        report.traits.insert("fault: " + kind);
        if (kind.find("after the write DELETE") != std::string::npos)
            report.traits.insert("delete carried out but refused");
    }
    report.faults = faults.answered();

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
    watch->clearFaults();
    {
        PhaseRecord healthy;
        healthy.before = watch->tree();
        healthy.recorded = recordedFiles(*record, healthy.before);
        const size_t from = watch->requestCount();
        const auto cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        const RunOutcome outcome = runChoice(library, *cache, client, *watch, record.get());
        healthy.after = watch->tree();
        healthy.requests = requestsSince(*watch, from);
        noteRequests("healthy run", healthy.requests, report.requests);
        std::vector<Violation> violations;
        checkDeletes(library, healthy, violations);
        checkRequestsInRoot(healthy, violations);
        checkMasterWrites(healthy, violations);
        checkNoWriteOverUnread(healthy, library.foldCase, violations);
        checkReservation(*cache, healthy.after, violations);
        if (outcome.readBack)
            checkReadBackHoldsTheWatch(*cache, healthy.after, library.foldCase, violations);
        if (!outcome.success)
            violations.push_back({"not healed", outcome.why});
        checkSuccess(library, healthy.after, violations);
        std::set<std::string> unknowableFolders = misListedEver;
        unknowableFolders.insert(foldersLetGo.begin(), foldersLetGo.end());
        checkNothingSentTwice(healthy, unknowable, unknowableFolders, violations);
        note("healthy run", violations);
    }
    std::remove(recordPath.c_str());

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
