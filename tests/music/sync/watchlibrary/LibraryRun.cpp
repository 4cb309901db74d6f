#include "tests/music/sync/watchlibrary/LibraryRun.h"

#include "music/sync/watchlibrary/RunVerdict.h"
#include "music/sync/watchlibrary/WatchLayout.h"

#include <set>
#include <vector>

namespace librarycheck {

namespace {

using Music::PersonalMusicCache;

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
std::string newFolderFor(const PlaylistSpec& spec, const PathExists& exists, Music::UploadRecord* record) {
    std::string folder = spec.folder;
    while (exists(folder) || (record && !record->uploadsIn(WebDav::Path(folder)).empty()))
        folder += "n";
    return folder;
}

// The user's choice carried out on a read library as a sync does: the
// unticked playlists go, then each chosen one gets the tracks its copy on
// the watch lacks and is saved. A playlist the library does not hold waits
// while a folder could not be read. After each of these operations that
// ran the reservation is posted, as the sync posts it: a run that ends
// before its reading back leaves that figure for the next connection, which
// counts an unread folder by it. A failed step is noted to explain a failed
// verdict; true when it lost the watch, which ends the run.
bool carryOutChoice(const LibraryCase& library, PersonalMusicCache& cache, WebDav::Client& client,
                    const PathExists& exists, Music::UploadRecord* record, PostedReservation& reservation,
                    RunOutcome& outcome) {
    // Whether the result ends the run; a failure is noted.
    auto ends = [&outcome](const WebDav::Result<>& result, const std::string& step) {
        if (result.hasError() && outcome.why.empty())
            outcome.why = step + " failed (" + errorText(result) + ")";
        return endsWork(result);
    };
    // As the sync tells it: only the user's choice takes every playlist off.
    cache.setChosenRemovals(library.unticked);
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
    // Whether the operation that just ran ends the run; posted either way.
    auto operationEnds = [&](bool ends) {
        reservation.post(cache);
        return ends;
    };
    if (removed && operationEnds(flushEnds("the removals' flush")))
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
        // A playlist the library does not hold, or holds only in a copy the
        // master does not name, is held back as the sync holds it back:
        // while a folder the reading could not read may hold it.
        const bool heldNamed = held && cache.unnamedPlaylists().count(spec.identity.text) == 0;
        if (!heldNamed && cache.mayBeInUnreadFolder(localPlaylist(spec)->description)) {
            if (outcome.why.empty())
                outcome.why = "'" + spec.identity.text + "' waits for an unread folder";
            continue;
        }
        const std::string folder =
            held ? WebDav::Path(held->remotePath).parent().str() : newFolderFor(spec, exists, record);
        outcome.sentFor[folder] = spec.identity.text;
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
                    return operationEnds(true);
                if (put.hasError())
                    continue;
                cache.recordUpload(uploadOf(spec, folder, key));
            }
            onWatch.push_back(key);
        }
        if (onWatch.empty() && !spec.keys.empty()) {
            operationEnds(false);
            continue;
        }
        cache.setPlaylist(userPlaylist(spec, folder, onWatch));
        if (operationEnds(flushEnds("the flush of '" + spec.identity.text + "'")))
            return true;
    }
    return false;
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

}  // namespace

RunOutcome runChoice(const LibraryCase& library, PersonalMusicCache& cache, WebDav::Client& client,
                     const PathExists& exists, Music::UploadRecord* record, PostedReservation& reservation) {
    RunOutcome outcome;
    // A reading that fails ends the run before anything is sent, as the
    // sync ends it.
    const auto read = cache.update(client);
    outcome.leftUnread = cache.holdsUnreadFolders();
    if (read.hasError()) {
        outcome.why = "the reading failed (" + errorText(read) + ")";
        return outcome;
    }
    if (carryOutChoice(library, cache, client, exists, record, reservation, outcome))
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
    // The sync posts the room its reading back counts.
    const PostedReservation::Posted posted = reservation.post(cache);
    outcome.reservation = posted.bytes;
    outcome.reservationNeverLower = !posted.exact;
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

}  // namespace librarycheck
