#include "music/sync/watchlibrary/LibraryRoom.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/watchlibrary/DuplicatePlaylists.h"
#include "music/sync/watchlibrary/PersonalMusicCacheData.h"
#include "webdav/RemoteFiles.h"

#include <algorithm>
#include <set>

namespace Music {

namespace {

// The same files by their paths as listings and uploads spell them.
std::map<std::string, uint64_t> byPath(const std::map<std::string, uint64_t>& files) {
    std::map<std::string, uint64_t> spelt;
    for (const auto& file : files)
        spelt[WebDav::Path(file.first).str()] = file.second;
    return spelt;
}

}  // namespace

LibraryRoom::LibraryRoom(PersonalMusicCache::InternalData& held) : held_(held) {}

std::map<std::string, uint64_t> LibraryRoom::trackFiles(const RemotePlaylist* playlist, bool presentOnly) {
    std::map<std::string, uint64_t> files;
    if (!playlist)
        return files;
    for (const RemoteTrackPtr& track : playlist->tracks) {
        if (track && (!presentOnly || track->state == RemoteTrack::Present))
            files[track->path] = uint64_t(std::max<int64_t>(track->sizeInBytes(), 0));
    }
    return files;
}

uint64_t LibraryRoom::filesBytes(const std::map<std::string, uint64_t>& files) {
    uint64_t bytes = 0;
    for (const auto& file : files)
        bytes += file.second;
    return bytes;
}

uint64_t LibraryRoom::looseBytes() const {
    uint64_t bytes = held_.strayBytes;
    for (const auto& folder : held_.paths->folderStrayBytes())
        bytes += folder.second;
    for (const auto& file : held_.paths->tracksLeft())
        bytes += filesBytes(file.second);
    return bytes;
}

RoomBeside LibraryRoom::beside(const PersonalMusicCache::PlaylistMap& playlists, uint64_t strayBytes) const {
    RoomBeside room;
    room.bytes = strayBytes;
    room.sentSinceReserved = held_.sent.sinceReserved();
    // A subfolder no listing showed whole holds what no count can include.
    for (const auto& entry : held_.updaters)
        room.known = room.known && !entry.second->holdsUncountedSubfolder();
    std::set<std::string> unreadFolders;
    for (const std::string& path : held_.unread.files()) {
        const auto found = held_.updaters.find(path);
        const RemotePlaylistUpdater* updater = found == held_.updaters.end() ? nullptr : found->second.get();
        const std::shared_ptr<const RemotePlaylist> loaded = updater ? updater->loaded() : nullptr;
        const std::string folderPath = WebDav::Path(path).parent().str();
        unreadFolders.insert(folderPath);
        // Noted when the library last knew every folder, from the reading's
        // listing where it had one.
        const std::optional<FolderNotes::Note> folder = held_.notes->noteOf(folderPath);
        if (!folder || folder->roomUnknown) {
            // What the library holds of it is all that is known; of nothing,
            // not even that.
            room.known = room.known && loaded != nullptr;
            continue;
        }
        // Nor does a note count what a subfolder its listing showed holds.
        room.known = room.known && !folder->subfolderUncounted;
        // What a removal of this reading left in the folder, and the tracks
        // a write of its playlist file left beside it, are counted beside
        // the playlists already, and the listing noted shows them too.
        const std::optional<uint64_t> left = held_.paths->findFolderStrayBytes(path);
        const std::map<std::string, uint64_t>* tracks = held_.paths->findTracksLeftBy(path);
        const uint64_t counted = (loaded ? uint64_t(std::max<int64_t>(loaded->sizeInBytes(), 0)) : 0) +
                                 left.value_or(0) + (tracks ? filesBytes(*tracks) : 0);
        // What was sent into it since is there too.
        const uint64_t there = folder->withSent(held_.sent.lengthsSinceNoted(folderPath)).bytes;
        // What the library keeps of the playlist counts, but the tracks this
        // program deleted that the folder's listing then left out.
        const uint64_t gone = loaded ? std::min(counted, updater->goneBytes(*loaded)) : 0;
        const uint64_t kept = std::max(there, counted - gone);
        if (kept > counted)
            room.bytes += kept - counted;
        else
            room.gone += counted - kept;
        if (!loaded && (folder->key.empty() || playlists.count(folder->key) == 0))
            ++room.playlists;
    }
    // A file sent into a folder read since, that no listing has shown yet
    // and no playlist lists: its playlist file was not written, or not read.
    for (const std::string& folder : held_.sent.unlistedFolders()) {
        if (unreadFolders.count(folder))
            continue;
        const auto found = held_.updaters.find(
            RemoteFiles::joinPath(WebDav::Path(folder), RemoteFiles::playlistFileName()).str());
        const RemotePlaylist* loaded = found == held_.updaters.end() ? nullptr : found->second->loaded().get();
        room.bytes += held_.sent.sinceListing(folder, loaded);
    }
    return room;
}

FolderNotes::Notes LibraryRoom::folderNotes() const {
    const FolderNotes::Notes before = held_.notes->notes();
    FolderNotes::Notes notes;
    for (const auto& entry : held_.updaters) {
        const RemotePlaylistUpdater& updater = *entry.second;
        const std::string folder = updater.path().parent().str();
        const std::shared_ptr<const RemotePlaylist>& loaded = updater.loaded();
        const auto earlier = before.find(folder);
        const bool known = earlier != before.end();
        FolderNotes::Note note;
        // The files a note counts one by one: those it knows of the folder,
        // and those sent since its listing, by what was sent where the
        // folder's playlist does not count them.
        const auto withSentSinceListing = [this, &folder](std::map<std::string, uint64_t> files) {
            const std::map<std::string, uint64_t> sent = held_.sent.lengthsSinceListing(folder);
            files.insert(sent.begin(), sent.end());
            return files;
        };
        // What was sent into the folder since its listing, or since the
        // note the library keeps of it, is there as well.
        const bool read = !held_.unread.contains(entry.first);
        if (read && !loaded && updater.listedBeforeWrite()) {
            // A folder whose new playlist file the watch would not take
            // holds every file the listing before that write showed, beside
            // what was sent into it since. The note names no playlist.
            note.bytes = updater.listedBytes(held_.sent.filesSinceListing(folder)) + held_.sent.sinceListing(folder);
            if (note.bytes != 0)
                notes[folder] = note;
            continue;
        }
        if (read) {
            // A folder that holds no playlist keeps the files whose delete
            // the watch refused: once the folder cannot be listed, only the
            // note tells their room.
            const std::map<std::string, uint64_t>* left = held_.paths->findTracksLeftBy(entry.first);
            note.bytes = (loaded ? uint64_t(std::max<int64_t>(loaded->sizeInBytes(), 0)) : 0) +
                         updater.strayBytes() + (left ? filesBytes(*left) : 0) +
                         held_.sent.sinceListing(folder, loaded.get());
            if (!loaded && note.bytes == 0)
                continue;
            note.files = withSentSinceListing(byPath(trackFiles(loaded.get(), true)));
            // A file left beside the playlist and sent again replaces its count.
            note.files.insert(updater.strayFiles().begin(), updater.strayFiles().end());
            if (left) {
                const std::map<std::string, uint64_t> kept = byPath(*left);
                note.files.insert(kept.begin(), kept.end());
            }
            note.subfolderUncounted = updater.holdsUncountedSubfolder();
        } else if (updater.folderRead()) {
            // The listing shows every file the folder holds, whatever the
            // playlist file that could not be read lists; a file sent again
            // since replaced what it showed.
            const std::set<std::string> sentAgain = held_.sent.filesSinceListing(folder);
            note.bytes = updater.listedBytes(sentAgain) + held_.sent.sinceListing(folder);
            note.files = withSentSinceListing(updater.listedFiles(sentAgain));
            note.subfolderUncounted = updater.holdsUncountedSubfolder();
        } else if (known && !earlier->second.roomUnknown) {
            // A file sent again since replaced what the note counted of it.
            note = earlier->second.withSent(held_.sent.lengthsSinceNoted(folder));
        } else if (loaded) {
            note.bytes = uint64_t(std::max<int64_t>(loaded->sizeInBytes(), 0)) +
                         held_.sent.sinceListing(folder, loaded.get());
            note.files = withSentSinceListing(byPath(trackFiles(loaded.get(), true)));
        } else {
            // A folder the reading could not list, of which the library
            // knows only that it is there: forgotten, a later start would
            // take a root and a master answering 404 for an empty watch.
            note.roomUnknown = true;
        }
        // Of a folder that could not be read and of which the library holds
        // nothing now, the playlist it held before.
        if (loaded) {
            note.key = DuplicatePlaylists::keyOf(entry.first, *loaded);
            note.identity = loaded->description.identity.text;
        } else if (known && !read) {
            note.key = earlier->second.key;
            note.identity = earlier->second.identity;
        }
        notes[folder] = note;
    }
    return notes;
}

FolderNotes::Notes LibraryRoom::listedFolderNotes() const {
    FolderNotes::Notes notes = held_.notes->notes();
    for (const std::string& file : held_.paths->pathsMarked(PathRecord::Mark::ListedUnread)) {
        FolderNotes::Note note;
        note.roomUnknown = true;
        notes.emplace(WebDav::Path(file).parent().str(), note);
    }
    return notes;
}

}  // namespace Music
