#include "music/sync/watchlibrary/LibraryReading.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/watchlibrary/MasterEntryPaths.h"
#include "music/sync/watchlibrary/PersonalMusicCacheData.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/RefusedDeletes.h"
#include "music/sync/watchlibrary/RemovalGuard.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "webdav/FolderContent.h"
#include "webdav/RequestsSender.h"
#include "toolkit/LogRoute.h"

#include <cstdint>
#include <memory>
#include <set>

namespace Music {

LibraryReading::LibraryReading(PersonalMusicCache& cache) : cache_(cache) {}

WebDav::Result<> LibraryReading::refreshPlaylist(WebDav::Client& client, const WebDav::Path& path, bool folderListed,
                                                 bool named) {
    const WebDav::Result<> refreshed = refreshOne(client, path, folderListed, named);
    if (refreshed.hasError())
        return refreshed;
    return removeEmptied(client);
}

WebDav::Result<> LibraryReading::refreshOne(WebDav::Client& client, const WebDav::Path& path, bool folderListed,
                                            bool named) {
    const std::shared_ptr<RemotePlaylistUpdater> updater = cache_.updaterFor(path);
    if (!updater) {
        cache_.removePlaylist(path);
        return WebDav::Result<>();
    }
    cache_.resolveMasterEntry(path.str());
    return settle(*updater, updater->refresh(client, recordedUploadsFor(path), folderListed, named, true));
}

WebDav::Result<> LibraryReading::settle(RemotePlaylistUpdater& updater, const WebDav::Result<>& refreshed) {
    const WebDav::Path& path = updater.path();
    cache_.noteLeftUndone(updater);
    if (refreshed.hasError()) {
        // A file that could not be read keeps its master entry, and the
        // library what it last held of it: the playlist may well be there.
        cache_.keepUnread(path.str());
        if (!WatchLayout::endsLibraryWork(refreshed.error())) {
            logWarningFormat("[PersonalMusicCache] %s could not be read (%d): it keeps its place",
                             path.parent().str().c_str(), int(refreshed.error()));
            cache_.data().unread.countUnread(path.str(), int(refreshed.error()));
        }
        cache_.data().paths->setMark(path.parent().str(), PathRecord::Mark::Settled, false);
        return WatchLayout::communicationFilter(refreshed);
    }
    cache_.data().unread.markRead(path.str());
    if (updater.folderRead())
        cache_.data().paths->setMark(path.parent().str(), PathRecord::Mark::Settled);
    // An emptied playlist keeps its master entry until the guard weighed it.
    if (updater.emptied())
        return WebDav::Result<>();
    if (updater.loaded())
        cache_.setPlaylist(updater.loaded());
    else
        cache_.removePlaylist(path);
    return WebDav::Result<>();
}

WebDav::Result<> LibraryReading::removeEmptied(WebDav::Client& client) {
    PersonalMusicCache::InternalData& held = cache_.data();
    for (const auto& entry : held.updaters) {
        RemotePlaylistUpdater& updater = *entry.second;
        const std::shared_ptr<const RemotePlaylist> emptied = updater.emptied();
        if (!emptied || RemovalGuard::inQuestion(*emptied, held.notes->noteOf(updater.path().parent().str()),
                                                 updater.listedFiles()))
            continue;
        const WebDav::Result<> removed = settle(updater, updater.removeEmptied(client));
        if (removed.hasError())
            return removed;
    }
    const std::vector<std::string> heldBack = held.removalGuard.heldBack(held.updaters, cache_.holdsUnreadFolders());
    const std::set<std::string> kept(heldBack.begin(), heldBack.end());
    for (const auto& entry : held.updaters) {
        RemotePlaylistUpdater& updater = *entry.second;
        if (!updater.emptied())
            continue;
        if (kept.count(entry.first) != 0) {
            // Taken for unread, it keeps what the library last knew of it,
            // in the room and the screens, and the run does not succeed.
            logWarningFormat("[PersonalMusicCache] update: %s reads as a playlist without its files, which the "
                             "folder still holds, and the reading would take every playlist, or every one of this "
                             "computer, off the watch: it is left unread",
                             WebDav::Path(entry.first).parent().str().c_str());
            updater.forgetEmptied();
            const WebDav::Result<> unread =
                settle(updater, WebDav::Result<>::fromError(WebDav::Error::GeneralFailure));
            if (unread.hasError())
                return unread;
            continue;
        }
        const WebDav::Result<> removed = settle(updater, updater.removeEmptied(client));
        if (removed.hasError())
            return removed;
    }
    return WebDav::Result<>();
}

WebDav::Result<> LibraryReading::update(WebDav::Client& client) {
    PersonalMusicCache::InternalData& held = cache_.data();
    held.refusal.reset();
    held.strayBytes = 0;
    // The folders this program's own steps left files in, which no listing
    // has shown gone.
    std::set<std::string> leftBefore;
    for (const auto& folder : held.paths->folderStrayBytes()) {
        if (folder.second != 0)
            leftBefore.insert(folder.first);
    }
    held.paths->forgetFolderStrayBytes();
    // A playlist file's delete in doubt stays until a refresh of its folder
    // reads it: a reading that stops before shows it as before.
    std::set<std::string> playlistFiles;
    for (const auto& entry : held.updaters)
        playlistFiles.insert(playlistFiles.end(), entry.first);
    held.paths->forgetDeletesInDoubt(playlistFiles);
    held.droppedCopies.clear();
    held.withoutRoot = false;
    const bool doubtedBefore = held.rootDoubted;
    held.rootDoubted = false;
    // Not whole until the reading is done.
    held.interrupted = true;
    cache_.resolveMasterEntries();
    const WebDav::Path root(RemoteFiles::musicRootPath());
    const auto listed = client.listFolder(root, false);
    // Only a listing or a 404 tells whether the root is there.
    const bool rootListedBefore = held.rootListed;
    if (!listed.hasError() || listed.error() == WebDav::Error::NotFound)
        held.rootListed = !listed.hasError();
    if (listed.hasError()) {
        // Only a watch without the music root holds no library; any other
        // failure must not pass for an empty watch, whose playlists the next
        // sync would upload again beside the ones already there. Nor does a
        // 404 on the root the last reading listed, which nothing of this
        // program deletes: one of the two answers is wrong. A second 404
        // agrees with the first.
        if (listed.error() != WebDav::Error::NotFound || rootListedBefore) {
            if (listed.error() == WebDav::Error::NotFound) {
                logWarningFormat("[PersonalMusicCache] update: the music root the last reading listed answers 404: "
                                 "the library is left unread");
                held.rootDoubted = true;
            }
            cache_.noteRefusalOf(listed.error());
            return WebDav::Result<>::fromError(listed.error());
        }
        return readWithoutRoot(client, doubtedBefore);
    }
    const std::shared_ptr<WebDav::FolderContent> listing = listed.value();
    // The folders and the master playlist the root holds by its listing: a
    // 404 on one of them is no proof that it is gone.
    std::set<WebDav::Path> listedFolders;
    bool masterListed = false;
    uint64_t masterLength = 0;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing->children) {
        if (!child || !WatchLayout::isListedChild(*listing, *child))
            continue;
        if (child->isCollection) {
            listedFolders.insert(child->path);
            const std::string file = RemoteFiles::joinPath(child->path, RemoteFiles::playlistFileName()).str();
            if (WatchLayout::isPlaylistFile(file))
                held.paths->setMark(file, PathRecord::Mark::ListedUnread);
        } else if (!masterListed && child->path.fileName() == RemoteFiles::masterPlaylistFileName()) {
            masterListed = true;
            masterLength = child->contentLength;
        }
    }

    const WebDav::Result<> master = held.masterPlaylistUpdater->load(client, masterListed, masterLength);
    if (master.hasError()) {
        cache_.noteRefusalOf(master.error());
        return master;
    }

    // Each spelling of a folder the root lists names that folder.
    const MasterEntryPaths spelling(*listing);
    const std::vector<std::string> entryPaths = reduceMasterEntries(spelling);
    // The files the master does not name hold nothing until their folders
    // are read; their updaters stay, since each remembers a write the watch
    // failed, after which its copy of the file is in doubt.
    const std::set<std::string> named(entryPaths.begin(), entryPaths.end());
    // What the library knew of the watch's playlists before this reading:
    // its own earlier reads and listings, the folders it noted and those it
    // sent files into.
    const std::set<std::string> knownBefore = knownPlaylistFiles();
    for (const auto& entry : held.updaters) {
        if (!named.count(entry.first))
            entry.second->reset();
    }
    // What the last reading could not read is still there, as far as the
    // library knows: it deleted none of it.
    const std::set<std::string> unreadBefore = held.unread.files();
    held.unread.clear();
    held.paths->clearMark(PathRecord::Mark::Settled);

    std::set<WebDav::Path> seen;
    RefusedDeletes strays;
    for (const std::string& path : entryPaths) {
        const WebDav::Result<> refreshed = WatchLayout::communicationFilter(
            refreshOne(client, path, listedFolders.count(WebDav::Path(path).parent()) != 0, true));
        if (refreshed.hasError())
            return refreshed;
        if (WatchLayout::isPlaylistFile(path))
            seen.insert(WebDav::Path(path).parent());
    }

    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing->children) {
        if (!child || !WatchLayout::isListedChild(*listing, *child))
            continue;
        WebDav::Result<> step;
        if (child->isCollection) {
            if (!seen.insert(child->path).second)
                continue;
            step = refreshOne(client, RemoteFiles::joinPath(child->path, RemoteFiles::playlistFileName()), true);
        } else {
            const std::string name = child->path.fileName();
            if (name == RemoteFiles::masterPlaylistFileName() || name == RemoteFiles::playlistFileName())
                continue;
            if (seen.count(child->path)) {
                // The listings contradict each other: a playlist was read from
                // this folder. A delete of its path would take the playlist's
                // files with it; the next reading may agree.
                logWarningFormat("[PersonalMusicCache] update: %s is listed as a file but holds a playlist, kept",
                                 child->path.str().c_str());
                continue;
            }
            // A file the watch keeps is no refusal of the library's: its
            // bytes are reserved, and the next reading tries again.
            step = PlaylistFolderRemoval::removeFile(client, *listing, *child);
            if (step.hasError() && !WatchLayout::endsLibraryWork(step.error()))
                strays.add(*child);
        }
        const WebDav::Result<> passed = WatchLayout::communicationFilter(step);
        if (passed.hasError())
            return passed;
    }

    // A playlist file the library knew, whose folder the master does not
    // name and the root's listing now leaves out, is asked after on its
    // own: the listing contradicts what the library read, noted or sent, and
    // taken for gone the playlist would drop out of the library while the
    // watch may hold it, an unticked one counted removed, its room out of
    // the reservation. So is one the last reading could not read, and a
    // folder the library's own steps left files in: forgotten, their room
    // would drop out of the reservation while the watch holds them. The
    // folder's own 404 says it is gone.
    std::set<std::string> askedAfter = knownBefore;
    askedAfter.insert(unreadBefore.begin(), unreadBefore.end());
    askedAfter.insert(leftBefore.begin(), leftBefore.end());
    for (const std::string& file : askedAfter) {
        const std::string path = spelling.reduce(file);
        if (path.empty() || !seen.insert(WebDav::Path(path).parent()).second)
            continue;
        const WebDav::Result<> passed =
            WatchLayout::communicationFilter(refreshOne(client, WebDav::Path(path), false));
        if (passed.hasError())
            return passed;
    }
    // Only once every folder is read can the guard tell whether the reading
    // would take every playlist.
    const WebDav::Result<> emptied = removeEmptied(client);
    if (emptied.hasError())
        return emptied;

    const WebDav::Result<> settled = strays.settle(client);
    held.strayBytes += strays.heldBytes();
    for (const std::string& file : strays.inDoubt())
        held.paths->noteDeleteInDoubt(file);
    if (settled.hasError())
        return settled;

    for (const std::string& path : held.unread.unnamedCopies(held.updaters, named, *held.notes, held.record.get())) {
        logWarningFormat("[PersonalMusicCache] update: %s is not named while a folder that could not be read may "
                         "hold its playlist",
                         WebDav::Path(path).parent().str().c_str());
        held.masterPlaylistUpdater->remove(path);
        held.paths->setMark(path, PathRecord::Mark::UnresolvedEntry, false);
    }
    // One rewrite of the record for the whole reading: with a long record,
    // a rewrite for each copy that goes made a reading take minutes.
    const std::vector<std::string> duplicates = held.droppedCopies.merge(held.updaters, held.unread, named);
    if (forgetSettledUploads())
        dropDuplicates(duplicates);
    else
        keepDuplicates(duplicates);
    keepNewCopiesWeighed(duplicates);
    const WebDav::Result<> flushed = WatchLayout::communicationFilter(cache_.flush(client));
    if (flushed.hasError())
        return flushed;
    held.loaded = true;
    held.interrupted = false;
    held.paths->clearMark(PathRecord::Mark::ListedUnread);
    return WebDav::Result<>();
}

WebDav::Result<> LibraryReading::readWithoutRoot(WebDav::Client& client, bool doubtedBefore) {
    PersonalMusicCache::InternalData& held = cache_.data();
    const WebDav::Result<> master = held.masterPlaylistUpdater->load(client);
    if (master.hasError()) {
        cache_.noteRefusalOf(master.error());
        return master;
    }
    const std::shared_ptr<const MasterPlaylist>& loaded = held.masterPlaylistUpdater->loaded();
    const std::set<std::string> known = loaded || doubtedBefore ? std::set<std::string>() : knownPlaylistFiles();
    if (!loaded && known.empty()) {
        const WebDav::Result<> absent = confirmRootAbsent(client);
        if (absent.hasError())
            return absent;
        // Of a watch without a library, the library holds nothing.
        for (const auto& entry : held.updaters)
            entry.second->reset();
        held.unread.clear();
        held.paths->clearMark(PathRecord::Mark::ListedUnread);
        held.loaded = true;
        held.interrupted = false;
        held.withoutRoot = true;
        return WebDav::Result<>();
    }
    if (!loaded) {
        // Two answers against what the library knows: the playlists it
        // holds or last showed, the folders this computer sent files into,
        // and those an earlier reading noted. Taken for an empty watch, each
        // playlist would be sent again into a folder of its own beside the
        // one still there, and the room of those folders would drop out of
        // the reservation; a second reading that finds the same agrees.
        logWarningFormat("[PersonalMusicCache] update: the music root and its master playlist answer 404 while "
                         "the library knows of playlists on the watch: the library is left unread");
        held.rootDoubted = true;
        held.unread.clear();
        for (const std::string& path : known)
            cache_.keepUnread(path);
        cache_.noteRefusal(WebDav::Error::NotFound);
        return WebDav::Result<>::fromError(WebDav::Error::NotFound);
    }
    // A root that is not there holds no master playlist: one of the two
    // answers is wrong, whether the master names playlists or none (the
    // folders it does not name are still there). Taken for an empty watch,
    // the library would have every playlist sent again beside the ones still
    // there; nothing is read, and what the library last held stays.
    logWarningFormat("[PersonalMusicCache] update: the music root answers 404 while its master playlist answers: "
                     "the library is left unread");
    held.unread.clear();
    for (const MasterPlaylist::Entry& entry : loaded->entries) {
        if (WatchLayout::isPlaylistFile(entry.path))
            cache_.keepUnread(entry.path);
    }
    cache_.noteRefusal(WebDav::Error::NotFound);
    return WebDav::Result<>::fromError(WebDav::Error::NotFound);
}

WebDav::Result<> LibraryReading::confirmRootAbsent(WebDav::Client& client) {
    PersonalMusicCache::InternalData& held = cache_.data();
    // Two 404s are two answers of a watch that may be failing; what this
    // computer noted of the watch may be lost, and a second such reading
    // agrees only with the first. Only a root made now was not there: a
    // watch that holds it answers 405. Taken for an empty watch, its
    // reservation would be posted as nothing, its playlists shown as not on
    // it, and an empty all-tracks playlist written over its own.
    const WebDav::Path root(RemoteFiles::musicRootPath());
    const WebDav::Result<> made =
        client.sender ? client.sender->makeCollection(root, client.cancellation)
                      : WebDav::Result<>::fromError(WebDav::Error::GeneralFailure);
    if (!made.hasError())
        return made;
    if (WatchLayout::endsLibraryWork(made.error()))
        return made;
    logWarningFormat("[PersonalMusicCache] update: the music root and its master playlist answer 404, but the "
                     "root cannot be made (%d): the library is left unread",
                     int(made.error()));
    held.rootDoubted = true;
    held.unread.clear();
    for (const std::string& path : knownPlaylistFiles())
        cache_.keepUnread(path);
    cache_.noteRefusal(WebDav::Error::NotFound);
    return WebDav::Result<>::fromError(WebDav::Error::NotFound);
}

std::set<std::string> LibraryReading::knownPlaylistFiles() {
    PersonalMusicCache::InternalData& held = cache_.data();
    std::set<std::string> files = held.unread.lastShownFiles();
    const std::set<std::string> listed = held.paths->pathsMarked(PathRecord::Mark::ListedUnread);
    files.insert(listed.begin(), listed.end());
    for (const auto& entry : held.updaters) {
        if (entry.second->loaded())
            files.insert(entry.first);
    }
    std::vector<WebDav::Path> folders = held.record ? held.record->folders() : std::vector<WebDav::Path>();
    // The notes outlast the connection whose reading took them: a library
    // started again holds nothing else of a folder it read, or listed while
    // its playlist file could not be read.
    for (const auto& note : held.notes->notes())
        folders.push_back(WebDav::Path(note.first));
    for (const WebDav::Path& folder : folders) {
        const std::string file = RemoteFiles::joinPath(folder, RemoteFiles::playlistFileName()).str();
        if (WatchLayout::isPlaylistFile(file))
            files.insert(file);
    }
    return files;
}

std::vector<std::string> LibraryReading::reduceMasterEntries(const MasterEntryPaths& spelling) {
    PersonalMusicCache::InternalData& held = cache_.data();
    std::vector<std::string> paths;
    const std::shared_ptr<const MasterPlaylist> loaded = held.masterPlaylistUpdater->loaded();
    if (!loaded)
        return paths;
    std::set<std::string> named;
    for (const MasterPlaylist::Entry& entry : loaded->entries) {
        if (entry.isNone())
            continue;
        const std::string path = spelling.reduce(entry.path);
        if (path.empty()) {
            logWarningFormat("[PersonalMusicCache] update: the master names %s, no playlist file of the library: "
                             "the entry goes",
                             entry.path.c_str());
            held.masterPlaylistUpdater->remove(entry.path);
            continue;
        }
        if (path != entry.path)
            held.masterPlaylistUpdater->rename(entry.path, path);
        if (named.insert(path).second)
            paths.push_back(path);
    }
    return paths;
}

std::vector<UploadRecord::Upload> LibraryReading::recordedUploadsFor(const WebDav::Path& path) {
    PersonalMusicCache::InternalData& held = cache_.data();
    if (!held.record)
        return {};
    // Each copy of a playlist lists what was sent into its own folder: which
    // copy stays is the merge's to decide once every folder is read.
    return held.record->uploadsIn(path.parent());
}

bool LibraryReading::forgetSettledUploads() {
    PersonalMusicCache::InternalData& held = cache_.data();
    if (!held.record)
        return true;
    // What a folder read whole does not list is gone, or goes with the copy
    // of a playlist held elsewhere, whose files the record must not bring
    // back when the watch is lost halfway through their removal. Of any
    // other folder nothing is settled, whatever the reading could not read.
    // A record that cannot be rewritten keeps them, as its file does, and
    // the library stays loaded: they name files of folders that each reading
    // settles again, and this computer's file must not stop the sync.
    if (held.record->retain([&held](const UploadRecord::Upload& upload) {
            return !held.paths->hasMark(WebDav::Path(upload.path).parent().str(), PathRecord::Mark::Settled);
        }))
        return true;
    logWarningFormat("[PersonalMusicCache] update: the record keeps the uploads of the folders read whole");
    return false;
}

void LibraryReading::dropDuplicates(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        logInfoFormat("[PersonalMusicCache] update: %s holds a playlist held elsewhere too: it goes",
                      WebDav::Path(path).parent().str().c_str());
        cache_.removePlaylist(WebDav::Path(path));
    }
}

void LibraryReading::keepNewCopiesWeighed(const std::vector<std::string>& duplicates) {
    PersonalMusicCache::InternalData& held = cache_.data();
    // A folder that could not be read may hold the copy the answers hid.
    if (!held.unread.empty())
        return;
    const std::set<std::string> going(duplicates.begin(), duplicates.end());
    for (const auto& entry : held.updaters) {
        if (entry.second->loaded() && !going.count(entry.first))
            entry.second->keepAsOriginal();
    }
}

void LibraryReading::keepDuplicates(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        // Its files must not come back from the record when the watch is
        // lost halfway through the removal.
        logWarningFormat("[PersonalMusicCache] update: %s holds a playlist held elsewhere too, but the record "
                         "still names its uploads: it stays until the next reading",
                         WebDav::Path(path).parent().str().c_str());
        cache_.noteRefusal(WebDav::Error::GeneralFailure);
    }
}

}  // namespace Music
