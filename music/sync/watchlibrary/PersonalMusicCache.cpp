#include "music/sync/watchlibrary/PersonalMusicCache.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/watchlibrary/AllTracksPlaylistUpdater.h"
#include "music/sync/watchlibrary/DuplicatePlaylists.h"
#include "music/sync/watchlibrary/MasterEntryPaths.h"
#include "music/sync/watchlibrary/MasterPlaylistUpdater.h"
#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"
#include "music/sync/watchlibrary/RefusedDeletes.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"
#include "music/sync/watchlibrary/UnreadFolders.h"
#include "music/sync/watchlibrary/UnreadPlaylists.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace Music {

struct PersonalMusicCache::InternalData {
    std::shared_ptr<MasterPlaylistUpdater> masterPlaylistUpdater = MasterPlaylistUpdater::create();
    std::shared_ptr<AllTracksPlaylistUpdater> allTracksPlaylistUpdater = AllTracksPlaylistUpdater::create();
    // By playlist file path, in byte order.
    std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>> updaters;
    bool loaded = false;
    // While any playlist file is unread, the all-tracks playlist is not
    // written: it would lose their tracks.
    UnreadPlaylists unread;
    // Folders whose listing the reading read, and whose files it settled:
    // the record forgets what it names there and the library does not list.
    // A folder the reading did not read (not listed, or a listing that
    // answered an error, 404 included) keeps what the record says of it.
    std::set<WebDav::Path> settled;
    // Playlist files whose master entry holds its place and name but waits
    // for the identifier of the desired document: a sync sets the desired
    // playlist after every track, and its document is made only when the
    // master playlist is written or the loaded copy is about to change.
    std::set<std::string> unresolved;
    std::shared_ptr<UploadRecord> record;
    // What the watch did not carry out since the last reading began.
    std::optional<WebDav::Error> refusal;
    // The last reading did not get to its end, or a lost link ended a
    // flush since: what the watch holds of the writes is not known.
    bool interrupted = false;
    // The last reading found neither the music root nor a master playlist:
    // the watch holds no library, and no all-tracks playlist either.
    bool withoutRoot = false;
    // The bytes held outside any playlist since the last reading began: the
    // loose files of the music root, and by playlist file what its folder
    // holds that no playlist lists, as the last step that listed the folder
    // found it. A folder read, then removed, is counted once.
    uint64_t strayBytes = 0;
    std::map<std::string, uint64_t> folderStrayBytes;
    // Files whose delete the watch answered with a failure and that no
    // listing since showed gone or still there.
    std::set<std::string> filesInDoubt;
    // The files of the copies the last reading's merge let go, and whether
    // the master named each. One the watch keeps does not stand for its
    // playlist in place of the copy that stays, and goes back into the
    // master only where the master named it: named anew, it would outrank
    // the named copy at the next reading.
    std::map<std::string, bool> droppedCopies;
};

namespace {

// The first updater in path order that matches, a copy the merge let go
// only where no other copy matches: the sync must not write into a copy the
// watch kept against the merge.
template <typename Matches>
const RemotePlaylistUpdater* standingCopy(
    const std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>>& updaters,
    const std::map<std::string, bool>& droppedCopies, Matches matches) {
    const RemotePlaylistUpdater* found = nullptr;
    bool foundDropped = false;
    for (const auto& held : updaters) {
        if (!matches(*held.second))
            continue;
        const bool dropped = droppedCopies.count(held.first) != 0;
        if (!found || (foundDropped && !dropped)) {
            found = held.second.get();
            foundDropped = dropped;
        }
    }
    return found;
}

}  // namespace

std::shared_ptr<PersonalMusicCache> PersonalMusicCache::create() {
    return std::shared_ptr<PersonalMusicCache>(new PersonalMusicCache());
}

PersonalMusicCache::InternalData& PersonalMusicCache::data() {
    if (!data_)
        data_ = std::make_shared<InternalData>();
    return *data_;
}

void PersonalMusicCache::setUploadRecord(std::shared_ptr<UploadRecord> record) {
    data().record = std::move(record);
}

void PersonalMusicCache::recordUpload(const UploadRecord::Upload& upload) {
    if (data().record)
        data().record->append(upload);
}

bool PersonalMusicCache::forgetUploads(const WebDav::Path& folder) {
    if (!data().record)
        return true;
    return data().record->retain(
        [&folder](const UploadRecord::Upload& upload) { return WebDav::Path(upload.path).parent() != folder; });
}

void PersonalMusicCache::noteFileDeleted(const WebDav::Path& playlistFile) {
    const auto found = data().updaters.find(playlistFile.str());
    if (found != data().updaters.end())
        found->second->noteFileDeleted();
}

void PersonalMusicCache::setLastShown(const PlaylistMap& playlists) {
    data().unread.setLastShown(playlists);
}

void PersonalMusicCache::keepUnread(const std::string& path) {
    data().unread.keep(path, updaterFor(path).get());
}

bool PersonalMusicCache::isLoaded() {
    return data().loaded;
}

bool PersonalMusicCache::isWhole() {
    const InternalData& held = data();
    return held.loaded && !held.interrupted && held.unread.empty() && !held.refusal;
}

std::optional<WebDav::Error> PersonalMusicCache::refusal() {
    return data().refusal;
}

LibraryReadBack PersonalMusicCache::readBack() {
    InternalData& held = data();
    LibraryReadBack library;
    library.read = held.loaded && !held.interrupted;
    library.unreadFiles = held.unread.files();
    library.playlists = loadedPlaylists();
    library.refusal = held.refusal;
    library.strayBytes = strayBytes();
    library.filesInDoubt = held.filesInDoubt;
    for (const auto& copy : hiddenCopies())
        library.hiddenCopies.insert(copy.first);
    const std::set<std::string> entries = masterEntryPaths();
    std::set<std::string> files;
    for (const auto& entry : held.updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = entry.second->loaded();
        if (!loaded)
            continue;
        files.insert(entry.first);
        if (entries.count(entry.first))
            library.named.insert(keyOf(entry.first, *loaded));
    }
    library.masterAgrees = entries == files;
    // A watch without a music root holds no all-tracks playlist to disagree.
    // Anywhere else an all-tracks playlist that could not be read agrees
    // with nothing: the watch may hold none, or a stale one.
    const auto& allTracks = *held.allTracksPlaylistUpdater;
    library.allTracksAgrees = allTracks.agreesWith(library.playlists) ||
                              (library.playlists.empty() && !allTracks.isLoaded() && held.withoutRoot);
    return library;
}

bool PersonalMusicCache::holdsUnreadFolders() {
    return !data().unread.empty();
}

std::vector<WebDav::Path> PersonalMusicCache::unreadFolders() {
    return data().unread.folders();
}

bool PersonalMusicCache::mayBeInUnreadFolder(const PlaylistDescription& description) {
    InternalData& held = data();
    return held.unread.mayHold(description, held.masterPlaylistUpdater->edited(), held.record.get());
}

std::shared_ptr<const UnreadFolders> PersonalMusicCache::unreadFolderContents() {
    InternalData& held = data();
    if (held.unread.empty())
        return nullptr;
    return std::make_shared<const UnreadFolders>(held.unread.files(), held.masterPlaylistUpdater->edited(),
                                                 held.record.get());
}

bool PersonalMusicCache::holdsEveryUnreadPlaylist() {
    return unknownUnreadFolders().empty();
}

std::vector<WebDav::Path> PersonalMusicCache::unknownUnreadFolders() {
    return data().unread.unknownFolders(data().updaters);
}

uint64_t PersonalMusicCache::strayBytes() {
    uint64_t bytes = data().strayBytes;
    for (const auto& folder : data().folderStrayBytes)
        bytes += folder.second;
    for (const auto& copy : hiddenCopies())
        bytes += copy.second;
    return bytes;
}

bool PersonalMusicCache::heldElsewhere(const std::string& path, const RemotePlaylist& playlist) {
    const std::string key = keyOf(path, playlist);
    for (const auto& other : data().updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = other.second->loaded();
        if (other.first != path && loaded && keyOf(other.first, *loaded) == key)
            return true;
    }
    return false;
}

std::map<std::string, uint64_t> PersonalMusicCache::hiddenCopies() {
    const PlaylistMap shown = playlists(false);
    std::map<std::string, uint64_t> copies;
    for (const auto& entry : data().updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = entry.second->loaded();
        if (loaded && shown.at(keyOf(entry.first, *loaded)) != loaded)
            copies[entry.first] = uint64_t(std::max<int64_t>(loaded->sizeInBytes(), 0));
    }
    return copies;
}

void PersonalMusicCache::noteRefusal(WebDav::Error error) {
    if (!data().refusal)
        data().refusal = error;
}

void PersonalMusicCache::noteRefusalOf(WebDav::Error error) {
    if (!WatchLayout::endsLibraryWork(error))
        noteRefusal(error);
}

void PersonalMusicCache::noteLeftUndone(const RemotePlaylistUpdater& updater) {
    if (updater.refused())
        noteRefusal(*updater.refused());
    data().folderStrayBytes[updater.path().str()] = updater.strayBytes();
    data().filesInDoubt.insert(updater.filesInDoubt().begin(), updater.filesInDoubt().end());
}

PersonalMusicCache::PlaylistMap PersonalMusicCache::playlists(bool desired) {
    PlaylistMap result;
    for (const auto& held : data().updaters) {
        const std::shared_ptr<const RemotePlaylist>& playlist =
            desired ? held.second->desired() : held.second->loaded();
        if (!playlist)
            continue;
        const std::string key = keyOf(held.first, *playlist);
        if (!result.count(key) || !data().droppedCopies.count(held.first))
            result[key] = playlist;
    }
    return result;
}

std::string PersonalMusicCache::keyOf(const std::string& path, const RemotePlaylist& playlist) {
    return DuplicatePlaylists::namesOnePlaylist(playlist.description.identity) ? playlist.description.identity.text
                                                                               : path;
}

std::set<std::string> PersonalMusicCache::masterEntryPaths() {
    std::set<std::string> entries;
    if (const auto& master = data().masterPlaylistUpdater->loaded()) {
        for (const MasterPlaylist::Entry& entry : master->entries) {
            if (!entry.isNone())
                entries.insert(WebDav::Path(entry.path).str());
        }
    }
    return entries;
}

std::set<std::string> PersonalMusicCache::unnamedPlaylists() {
    const std::set<std::string> entries = masterEntryPaths();
    std::set<std::string> unnamed;
    for (const auto& held : data().updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = held.second->loaded();
        if (loaded && entries.count(held.first) == 0)
            unnamed.insert(keyOf(held.first, *loaded));
    }
    return unnamed;
}

PersonalMusicCache::PlaylistMap PersonalMusicCache::loadedPlaylists() {
    return playlists(false);
}

PersonalMusicCache::PlaylistMap PersonalMusicCache::desiredPlaylists() {
    return playlists(true);
}

std::shared_ptr<const RemotePlaylist> PersonalMusicCache::playlistWithIdentity(const std::string& identity) {
    const RemotePlaylistUpdater* found =
        standingCopy(data().updaters, data().droppedCopies,
                     [&identity](const RemotePlaylistUpdater& updater) { return updater.desires(identity); });
    return found ? found->desired() : nullptr;
}

std::shared_ptr<const RemotePlaylist> PersonalMusicCache::loadedPlaylistWithIdentity(const std::string& identity) {
    const RemotePlaylistUpdater* found =
        standingCopy(data().updaters, data().droppedCopies, [&identity](const RemotePlaylistUpdater& updater) {
            return updater.loaded() && updater.loaded()->description.identity.text == identity;
        });
    return found ? found->loaded() : nullptr;
}

std::shared_ptr<RemotePlaylistUpdater> PersonalMusicCache::updaterFor(const WebDav::Path& path) {
    if (!WatchLayout::isPlaylistFile(path))
        return nullptr;
    std::shared_ptr<RemotePlaylistUpdater>& updater = data().updaters[path.str()];
    if (!updater)
        updater = RemotePlaylistUpdater::create(path);
    return updater;
}

void PersonalMusicCache::setPlaylist(const std::shared_ptr<const RemotePlaylist>& playlist) {
    if (!playlist || data().unread.keepsAsItIs(playlist->remotePath))
        return;
    const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(playlist->remotePath);
    if (updater && updater->setDesired(playlist))
        placeInMaster(*updater);
}

void PersonalMusicCache::setPlaylist(const std::shared_ptr<RemotePlaylistUpdater::Source>& source) {
    if (!source || data().unread.keepsAsItIs(source->remotePath()))
        return;
    const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(source->remotePath());
    if (updater && updater->setDesired(source))
        placeInMaster(*updater);
}

void PersonalMusicCache::placeInMaster(const RemotePlaylistUpdater& updater) {
    data().masterPlaylistUpdater->addOrUpdate(updater.masterEntryPlace());
    data().unresolved.insert(updater.path().str());
}

void PersonalMusicCache::removePlaylist(const WebDav::Path& path) {
    if (data().unread.keepsAsItIs(path.str()))
        return;
    if (const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(path))
        updater->setDesired(nullptr);
    data().unresolved.erase(path.str());
    data().masterPlaylistUpdater->remove(path.str());
}

void PersonalMusicCache::resolveMasterEntry(const std::string& path) {
    InternalData& held = data();
    if (!held.unresolved.erase(path))
        return;
    const auto found = held.updaters.find(path);
    if (found != held.updaters.end())
        held.masterPlaylistUpdater->addOrUpdate(found->second->masterEntry());
}

void PersonalMusicCache::resolveMasterEntries() {
    while (!data().unresolved.empty()) {
        const std::string path = *data().unresolved.begin();
        resolveMasterEntry(path);
    }
}

WebDav::Result<> PersonalMusicCache::refreshPlaylist(WebDav::Client& client, const WebDav::Path& path,
                                                     bool folderListed) {
    const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(path);
    if (!updater) {
        removePlaylist(path);
        return WebDav::Result<>();
    }
    resolveMasterEntry(path.str());
    const WebDav::Result<> refreshed = updater->refresh(client, recordedUploadsFor(path), folderListed);
    noteLeftUndone(*updater);
    if (refreshed.hasError()) {
        // A file that could not be read keeps its master entry, and the
        // library what it last held of it: the playlist may well be there.
        if (!WatchLayout::endsLibraryWork(refreshed.error()))
            logWarningFormat("[PersonalMusicCache] %s could not be read (%d): it keeps its place",
                             path.parent().str().c_str(), int(refreshed.error()));
        keepUnread(path.str());
        data().settled.erase(path.parent());
        return WatchLayout::communicationFilter(refreshed);
    }
    data().unread.markRead(path.str());
    if (updater->folderRead())
        data().settled.insert(path.parent());
    if (updater->loaded())
        setPlaylist(updater->loaded());
    else
        removePlaylist(path);
    return WebDav::Result<>();
}

WebDav::Result<> PersonalMusicCache::update(WebDav::Client& client) {
    InternalData& held = data();
    held.refusal.reset();
    held.strayBytes = 0;
    held.folderStrayBytes.clear();
    held.filesInDoubt.clear();
    held.droppedCopies.clear();
    held.withoutRoot = false;
    // Not whole until the reading is done.
    held.interrupted = true;
    resolveMasterEntries();
    const WebDav::Path root(RemoteFiles::musicRootPath());
    const auto listed = client.listFolder(root, false);
    if (listed.hasError()) {
        // Only a watch without the music root holds no library; any other
        // failure must not pass for an empty watch, whose playlists the next
        // sync would upload again beside the ones already there.
        if (listed.error() != WebDav::Error::NotFound) {
            noteRefusalOf(listed.error());
            return WebDav::Result<>::fromError(listed.error());
        }
        return readWithoutRoot(client);
    }
    const std::shared_ptr<WebDav::FolderContent> listing = listed.value();
    // The folders and the master playlist the root holds by its listing: a
    // 404 on one of them is no proof that it is gone.
    std::set<WebDav::Path> listedFolders;
    bool masterListed = false;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing->children) {
        if (!child || !WatchLayout::isListedChild(*listing, *child))
            continue;
        if (child->isCollection)
            listedFolders.insert(child->path);
        else
            masterListed = masterListed || child->path.fileName() == RemoteFiles::masterPlaylistFileName();
    }

    const WebDav::Result<> master = held.masterPlaylistUpdater->load(client, masterListed);
    if (master.hasError()) {
        noteRefusalOf(master.error());
        return master;
    }

    const std::vector<std::string> entryPaths = reduceMasterEntries(*listing);
    // The files the master does not name hold nothing until their folders
    // are read; their updaters stay, since each remembers a write the watch
    // failed, after which its copy of the file is in doubt.
    const std::set<std::string> named(entryPaths.begin(), entryPaths.end());
    for (const auto& entry : held.updaters) {
        if (!named.count(entry.first))
            entry.second->reset();
    }
    held.unread.clear();
    held.settled.clear();

    std::set<WebDav::Path> seen;
    RefusedDeletes strays;
    for (const std::string& path : entryPaths) {
        const WebDav::Result<> refreshed = WatchLayout::communicationFilter(
            refreshPlaylist(client, path, listedFolders.count(WebDav::Path(path).parent()) != 0));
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
            step = refreshPlaylist(client, RemoteFiles::joinPath(child->path, RemoteFiles::playlistFileName()), true);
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

    const WebDav::Result<> settled = strays.settle(client);
    held.strayBytes += strays.heldBytes();
    const std::set<std::string> inDoubt = strays.inDoubt();
    held.filesInDoubt.insert(inDoubt.begin(), inDoubt.end());
    if (settled.hasError())
        return settled;

    for (const std::string& path : held.unread.unnamedCopies(held.updaters, named,
                                                             held.masterPlaylistUpdater->edited(), held.record.get())) {
        logWarningFormat("[PersonalMusicCache] update: %s is not named while a folder that could not be read may "
                         "hold its playlist",
                         WebDav::Path(path).parent().str().c_str());
        held.masterPlaylistUpdater->remove(path);
        held.unresolved.erase(path);
    }
    // One rewrite of the record for the whole reading: with a long record,
    // a rewrite for each copy that goes made a reading take minutes.
    const std::vector<std::string> duplicates = duplicateFiles(named);
    for (const std::string& path : duplicates)
        held.droppedCopies[path] = named.count(path) != 0;
    if (forgetSettledUploads())
        dropDuplicates(duplicates);
    else
        keepDuplicates(duplicates);
    const WebDav::Result<> flushed = WatchLayout::communicationFilter(flush(client));
    if (flushed.hasError())
        return flushed;
    held.loaded = true;
    held.interrupted = false;
    return WebDav::Result<>();
}

WebDav::Result<> PersonalMusicCache::readWithoutRoot(WebDav::Client& client) {
    InternalData& held = data();
    const WebDav::Result<> master = held.masterPlaylistUpdater->load(client);
    if (master.hasError()) {
        noteRefusalOf(master.error());
        return master;
    }
    const std::shared_ptr<const MasterPlaylist>& loaded = held.masterPlaylistUpdater->loaded();
    if (!loaded) {
        held.loaded = true;
        held.interrupted = false;
        held.withoutRoot = true;
        return WebDav::Result<>();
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
            keepUnread(entry.path);
    }
    noteRefusal(WebDav::Error::NotFound);
    return WebDav::Result<>::fromError(WebDav::Error::NotFound);
}

std::vector<std::string> PersonalMusicCache::reduceMasterEntries(const WebDav::FolderContent& rootListing) {
    InternalData& held = data();
    std::vector<std::string> paths;
    const std::shared_ptr<const MasterPlaylist> loaded = held.masterPlaylistUpdater->loaded();
    if (!loaded)
        return paths;
    const MasterEntryPaths reduction(rootListing);
    std::set<std::string> named;
    for (const MasterPlaylist::Entry& entry : loaded->entries) {
        if (entry.isNone())
            continue;
        const std::string path = reduction.reduce(entry.path);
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

std::vector<std::string> PersonalMusicCache::duplicateFiles(const std::set<std::string>& named) {
    InternalData& held = data();
    DuplicatePlaylists copies;
    for (const auto& entry : held.updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = entry.second->loaded();
        // A file that could not be read still has what an earlier reading
        // read: nothing says it is what the watch holds now.
        if (loaded && !held.unread.contains(entry.first))
            copies.add(entry.first, *loaded, named.count(entry.first) != 0);
    }
    return copies.extra();
}

void PersonalMusicCache::dropDuplicates(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        logInfoFormat("[PersonalMusicCache] update: %s holds a playlist held elsewhere too: it goes",
                      WebDav::Path(path).parent().str().c_str());
        removePlaylist(WebDav::Path(path));
    }
}

void PersonalMusicCache::keepDuplicates(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        // Its files must not come back from the record when the watch is
        // lost halfway through the removal.
        logWarningFormat("[PersonalMusicCache] update: %s holds a playlist held elsewhere too, but the record "
                         "still names its uploads: it stays until the next reading",
                         WebDav::Path(path).parent().str().c_str());
        noteRefusal(WebDav::Error::GeneralFailure);
    }
}

std::vector<UploadRecord::Upload> PersonalMusicCache::recordedUploadsFor(const WebDav::Path& path) {
    InternalData& held = data();
    if (!held.record)
        return {};
    // Each copy of a playlist lists what was sent into its own folder: which
    // copy stays is the merge's to decide once every folder is read.
    return held.record->uploadsIn(path.parent());
}

bool PersonalMusicCache::forgetSettledUploads() {
    InternalData& held = data();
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
            return held.settled.count(WebDav::Path(upload.path).parent()) == 0;
        }))
        return true;
    logWarningFormat("[PersonalMusicCache] update: the record keeps the uploads of the folders read whole");
    return false;
}

bool PersonalMusicCache::endsFlush(WebDav::Error error, WebDav::Result<>& firstRefusal) {
    if (WatchLayout::endsLibraryWork(error)) {
        data().interrupted = true;
        return true;
    }
    noteRefusal(error);
    if (!firstRefusal.hasError())
        firstRefusal = WebDav::Result<>::fromError(error);
    return false;
}

WebDav::Result<> PersonalMusicCache::flush(WebDav::Client& client) {
    InternalData& held = data();
    WebDav::Result<> firstRefusal;
    // Removals first: a playlist whose folder the watch keeps goes back into
    // the master and all-tracks playlists before they are written.
    for (const auto& entry : held.updaters) {
        RemotePlaylistUpdater& updater = *entry.second;
        if (updater.state() != RemotePlaylistUpdater::Delete)
            continue;
        const WebDav::Result<bool> saved = updater.save(client);
        noteLeftUndone(updater);
        // A copy goes back into the master only where the master named it: a
        // dropped duplicate or a copy held elsewhere too, named anew, would
        // outrank the named copy at the next reading.
        const auto dropped = held.droppedCopies.find(entry.first);
        const bool named = masterEntryPaths().count(entry.first) != 0;
        if (updater.loaded() && (dropped == held.droppedCopies.end() || dropped->second) &&
            (named || !heldElsewhere(entry.first, *updater.loaded())))
            placeInMaster(updater);
        if (saved.hasError() && endsFlush(saved.error(), firstRefusal))
            return WebDav::Result<>::fromError(saved.error());
    }

    resolveMasterEntries();
    const WebDav::Result<bool> master = held.masterPlaylistUpdater->save(client);
    if (master.hasError() && endsFlush(master.error(), firstRefusal))
        return WebDav::Result<>::fromError(master.error());
    // An unread playlist file keeps in it what the library last held of it;
    // of one the library holds nothing, what the watch's all-tracks playlist
    // lists in its folder.
    const WebDav::Result<> allTracks =
        held.allTracksPlaylistUpdater->save(client, desiredPlaylists(), unknownUnreadFolders());
    if (allTracks.hasError() && endsFlush(allTracks.error(), firstRefusal))
        return allTracks;

    for (const auto& entry : held.updaters) {
        RemotePlaylistUpdater& updater = *entry.second;
        const RemotePlaylistUpdater::State state = updater.state();
        if (state != RemotePlaylistUpdater::Create && state != RemotePlaylistUpdater::Update)
            continue;
        const WebDav::Result<bool> saved = updater.save(client);
        // A playlist file that was not written must not pass for synced.
        if (saved.hasError() && endsFlush(saved.error(), firstRefusal))
            return WebDav::Result<>::fromError(saved.error());
    }
    return firstRefusal;
}

}  // namespace Music
