/*
 * Looks for an iTunes XML export below the given folders, loads it and turns each playlist that
 * has tracks into a record for the base class to deliver. The run goes from search through the
 * file lookup to the library's visitor, which describes one playlist and hands it over before it
 * takes the next. Cancellation is tested between these steps, so a cancelled run ends early and
 * reports nothing more.
 */
#include "music/library/MVSearchITunesPlaylistsOperation.h"

#include "music/library/MVITunesLibrary.h"
#include "music/library/MVITunesUtils.h"
#include "music/library/PlaylistSourceType.h"
#include "platform/HeapRelease.h"
#include "settings/MVMusicSettings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVMusicUtils.h"

#include <unordered_map>
#include <utility>

namespace {

constexpr const char* kSearchITunesTag = "MVSearchITunesPlaylistsOperation";
constexpr const char* kITunesMusicLibraryName = "iTunes Music Library.xml";
constexpr const char* kITunesLibraryName = "iTunes Library.xml";

}  // namespace

std::shared_ptr<MVSearchITunesPlaylistsOperation> MVSearchITunesPlaylistsOperation::create() {
    MVMusicSettings& settings = MVMusicSettings::instance();
    std::vector<std::string> folders{settings.myMusicFolder()};
    for (const std::string& folder : settings.libraryMusicFolders())
        folders.push_back(folder);
    // std::make_shared cannot reach the protected constructor, hence the plain new.
    return std::shared_ptr<MVSearchITunesPlaylistsOperation>(new MVSearchITunesPlaylistsOperation(folders));
}

MVSearchITunesPlaylistsOperation::MVSearchITunesPlaylistsOperation(const std::vector<std::string>& folders)
    : folders_(folders.begin(), folders.end()) {}

int MVSearchITunesPlaylistsOperation::sourceType() const {
    return Music::PlaylistSourceType::ITunes;
}

void MVSearchITunesPlaylistsOperation::search() {
    logInfoFormat("[%s] search", kSearchITunesTag);
    loadAndReportPlaylists();
    // The library's tables of a large export took tens of megabytes, now
    // free but scattered between what the found playlists keep.
    platform::releaseFreeHeapMemory();
    if (isCancelled())
        logInfoFormat("[%s] cancelled", kSearchITunesTag);
    else
        logInfoFormat("[%s] completed", kSearchITunesTag);
}

void MVSearchITunesPlaylistsOperation::loadAndReportPlaylists() {
    logInfoFormat("[%s] Loading from xml", kSearchITunesTag);
    const std::string path = findLibraryFile();
    // Tested before the path is judged: a cancelled lookup may also return an empty path, which
    // would otherwise be logged as a missing export.
    if (isCancelled())
        return;
    if (path.empty()) {
        logErrorFormat("[%s] No valid xml found", kSearchITunesTag);
        return;
    }
    MVITunesLibrary library;
    if (!library.load(path))
        return;
    // The lambda owns the playlist and destroys it on return, so whatever is needed later must be
    // in the record that describe builds.
    library.visitPlaylists([this](std::unique_ptr<MVITunesPlaylist> playlist) {
        if (isCancelled())
            return false;
        // A playlist without tracks is skipped before it is described, so its identity is not
        // among the found ones either.
        if (!playlist->tracks().empty())
            addFoundPlaylist(describe(*playlist));
        return true;
    });
}

std::string MVSearchITunesPlaylistsOperation::searchFolders(const char* name) {
    // Folders are tried in the set's byte order, not in the order of the settings, and the first
    // hit ends the lookup.
    for (const std::string& folder : folders_) {
        logInfoFormat("[%s] searching '%s' recursively in directory %s", kSearchITunesTag, name, folder.c_str());
        std::string found = MVITunesUtils::findFileRecursively(folder, name);
        if (!found.empty())
            return found;
    }
    return std::string();
}

std::string MVSearchITunesPlaylistsOperation::findLibraryFile() {
    if (isCancelled())
        return std::string();
    std::string found = searchFolders(kITunesMusicLibraryName);
    // The second name gets its turn only after the first has failed in every folder: an "iTunes
    // Music Library.xml" in the last folder wins over an "iTunes Library.xml" in the first.
    if (isCancelled() || !found.empty())
        return found;
    logWarningFormat("[%s] No valid file '%s' found", kSearchITunesTag, kITunesMusicLibraryName);
    return searchFolders(kITunesLibraryName);
}

Music::LocalPlaylistInfo MVSearchITunesPlaylistsOperation::describe(const MVITunesPlaylist& playlist) {
    const std::vector<MVITunesPlaylist::TrackPtr>& tracks = playlist.tracks();
    Music::LocalPlaylistInfo info;
    // With the location left empty, the persistent ID alone names the playlist on this machine;
    // were it empty too, addFoundPlaylist would drop the record.
    info.description.identity = Music::PlaylistIdentity(MVMusicUtils::machineId(), playlist.persistentId, "");
    info.description.name = playlist.name();
    info.description.sourceType = Music::PlaylistSourceType::ITunes;
    info.tracks.reserve(tracks.size());
    // One record per track, and each entry a copy of it that shares its
    // texts: an export can name one track with long texts thousands of times.
    std::unordered_map<const MVITunesTrack*, Music::LocalTrackInfo> records;
    for (const MVITunesPlaylist::TrackPtr& track : tracks) {
        // Tracks are told apart by address, not by ID, which holds because the playlist keeps them
        // alive during the call.
        auto record = records.find(track.get());
        if (record == records.end()) {
            Music::LocalTrackInfo entry;
            entry.sourceId = track->persistentId;
            entry.path = MVMusicUtils::pathFromUrl(track->location());
            entry.metadata.title = track->name();
            entry.metadata.artist = track->artist();
            entry.metadata.album = track->album();
            // Milliseconds become whole seconds, the rest is dropped: 215999 gives 215.
            entry.metadata.duration = track->totalTime / 1000;
            record = records.emplace(track.get(), std::move(entry)).first;
        }
        // A track listed twice gives two entries, in the playlist's order.
        info.tracks.push_back(record->second);
    }
    return info;
}
