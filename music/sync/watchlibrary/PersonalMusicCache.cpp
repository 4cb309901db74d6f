#include "music/sync/watchlibrary/PersonalMusicCache.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/watchlibrary/DuplicatePlaylists.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/LibraryReading.h"
#include "music/sync/watchlibrary/LibraryRoom.h"
#include "music/sync/watchlibrary/PersonalMusicCacheData.h"
#include "music/sync/watchlibrary/UnreadFolders.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "music/sync/watchlibrary/WholeUploads.h"
#include "toolkit/LogRoute.h"
#include "webdav/RemoteFiles.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Music {

namespace {

// The first updater in path order that matches, a copy the merge let go
// only where no other copy matches: the sync must not write into a copy the
// watch kept against the merge.
template <typename Matches>
const RemotePlaylistUpdater* standingCopy(
    const std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>>& updaters,
    const DroppedCopies& droppedCopies, Matches matches) {
    const RemotePlaylistUpdater* found = nullptr;
    bool foundDropped = false;
    for (const auto& held : updaters) {
        if (!matches(*held.second))
            continue;
        const bool dropped = droppedCopies.contains(held.first);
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

void PersonalMusicCache::setFolderNotes(std::shared_ptr<FolderNotes> notes) {
    if (!notes)
        return;
    data().notes = std::move(notes);
    data().paths->restore(data().notes->streaks());
}

void PersonalMusicCache::recordUpload(const UploadRecord::Upload& upload, bool answered) {
    if (answered)
        data().sent.add(WebDav::Path(upload.path).str(), uint64_t(std::max<int64_t>(upload.size, 0)));
    if (data().record)
        data().record->append(upload);
}

bool PersonalMusicCache::forgetUploads(const WebDav::Path& folder) {
    if (!data().record)
        return true;
    return data().record->retain(
        [&folder](const UploadRecord::Upload& upload) { return WebDav::Path(upload.path).parent() != folder; });
}

void PersonalMusicCache::setLastShown(const PlaylistMap& playlists) {
    data().unread.setLastShown(playlists);
}

void PersonalMusicCache::keepUnread(const std::string& path) {
    const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(path);
    data().unread.keep(path, updater.get());
    if (!updater || !updater->loaded() || !updater->folderRead() || !data().record)
        return;
    // The folder's listing was read, only its playlist file was not: an
    // entry the library holds without its file has it all the same where
    // the record says the watch took the file whole and the listing shows
    // it at that length. Kept without them, a copy written before those
    // files reached the watch would leave them out of the all-tracks
    // playlist, the rows and the room, and the sync would send them again.
    // Entries the copy does not name are left to the reading that reads
    // the file: it may not name them either.
    const WholeUploads whole(data().record->uploadsIn(updater->path().parent()), updater->listedFiles());
    const std::shared_ptr<const RemotePlaylist> placed = RemotePlaylist::fromPlaylist(whole.fill(updater->loaded()));
    // Taken as the file the watch holds: nothing of it is written.
    if (placed)
        updater->setLoaded(placed, JSPF::writePlaylist(placed)->identifier);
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
    library.strayBytes = LibraryRoom(data()).looseBytes();
    library.filesInDoubt = held.paths->deletesInDoubt();
    for (const auto& copy : DroppedCopies::hiddenCopies(held.updaters, library.playlists)) {
        library.hiddenCopies.insert(copy.first);
        library.strayBytes += copy.second;
    }
    const std::set<std::string> entries = masterEntryPaths();
    std::set<std::string> files;
    for (const auto& entry : held.updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = entry.second->loaded();
        if (!loaded)
            continue;
        files.insert(entry.first);
        if (entries.count(entry.first))
            library.named.insert(DuplicatePlaylists::keyOf(entry.first, *loaded));
    }
    // A master the library could not write as it meant to agrees with
    // nothing: the one the watch holds may still name a playlist file a
    // removal took, which the loaded entries, empty or older, do not show.
    library.masterAgrees = entries == files && !held.masterPlaylistUpdater->isUnwritten();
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
    return held.unread.mayHold(description, held.updaters, *held.notes, held.record.get());
}

std::shared_ptr<const UnreadFolders> PersonalMusicCache::unreadFolderContents() {
    InternalData& held = data();
    std::optional<UnreadFolders> shown = held.unread.shown(held.updaters, *held.notes, held.record.get());
    if (!shown)
        return nullptr;
    return std::make_shared<const UnreadFolders>(std::move(*shown));
}

bool PersonalMusicCache::holdsEveryUnreadPlaylist() {
    return unknownUnreadFolders().empty();
}

std::vector<WebDav::Path> PersonalMusicCache::unknownUnreadFolders() {
    return data().unread.unknownFolders(data().updaters);
}

uint64_t PersonalMusicCache::strayBytes() {
    uint64_t bytes = LibraryRoom(data()).looseBytes();
    for (const auto& copy : DroppedCopies::hiddenCopies(data().updaters, loadedPlaylists()))
        bytes += copy.second;
    return bytes;
}

RoomBeside PersonalMusicCache::roomBeside(const PlaylistMap& playlists) {
    return LibraryRoom(data()).beside(playlists, strayBytes());
}

void PersonalMusicCache::reservationPosted() {
    data().sent.reserved();
}

void PersonalMusicCache::noteFolders() {
    InternalData& held = data();
    const FolderNotes::Notes notes = LibraryRoom(held).folderNotes();
    held.sent.noted();
    if (!held.notes->replace(notes, held.paths->lasting()))
        logWarningFormat("[PersonalMusicCache] what the library knows of the watch's folders is not kept on this "
                         "computer");
}

void PersonalMusicCache::noteTracksLeft(const std::string& path, const RemotePlaylist* before,
                                        const RemotePlaylist* after) {
    std::map<std::string, uint64_t>& left = data().paths->tracksLeftBy(path);
    const std::map<std::string, uint64_t> listed = LibraryRoom::trackFiles(after, false);
    for (const auto& file : LibraryRoom::trackFiles(before, true)) {
        if (!listed.count(file.first))
            left[file.first] = file.second;
    }
    for (const auto& file : listed)
        left.erase(file.first);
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
    data().paths->setFolderStrayBytes(updater.path().str(), updater.strayBytes());
    for (const std::string& file : updater.filesInDoubt())
        data().paths->noteDeleteInDoubt(file);
}

PersonalMusicCache::PlaylistMap PersonalMusicCache::playlists(bool desired) {
    PlaylistMap result;
    for (const auto& held : data().updaters) {
        const std::shared_ptr<const RemotePlaylist>& playlist =
            desired ? held.second->desired() : held.second->loaded();
        if (!playlist)
            continue;
        const std::string key = DuplicatePlaylists::keyOf(held.first, *playlist);
        if (!result.count(key) || !data().droppedCopies.contains(held.first))
            result[key] = playlist;
    }
    return result;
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
            unnamed.insert(DuplicatePlaylists::keyOf(held.first, *loaded));
    }
    return unnamed;
}

std::set<std::string> PersonalMusicCache::playlistsNotNamedWhole() {
    std::set<std::string> keys = unnamedPlaylists();
    const AllTracksPlaylistUpdater& allTracks = *data().allTracksPlaylistUpdater;
    for (const auto& held : data().updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = held.second->loaded();
        if (loaded && !allTracks.namesWhole(*loaded))
            keys.insert(DuplicatePlaylists::keyOf(held.first, *loaded));
    }
    return keys;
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
        updater = RemotePlaylistUpdater::create(path, data().paths);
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
    data().paths->setMark(updater.path().str(), PathRecord::Mark::UnresolvedEntry);
}

void PersonalMusicCache::removePlaylist(const WebDav::Path& path) {
    if (data().unread.keepsAsItIs(path.str()))
        return;
    if (const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(path))
        updater->setDesired(nullptr);
    data().paths->setMark(path.str(), PathRecord::Mark::UnresolvedEntry, false);
    data().masterPlaylistUpdater->remove(path.str());
}

void PersonalMusicCache::setChosenRemovals(std::set<std::string> identities) {
    data().removalGuard.setChosen(std::move(identities));
}

void PersonalMusicCache::setThisComputer(std::string machineId) {
    data().removalGuard.setThisComputer(std::move(machineId));
}

void PersonalMusicCache::resolveMasterEntry(const std::string& path) {
    InternalData& held = data();
    if (!held.paths->takeMark(path, PathRecord::Mark::UnresolvedEntry))
        return;
    const auto found = held.updaters.find(path);
    if (found != held.updaters.end())
        held.masterPlaylistUpdater->addOrUpdate(found->second->masterEntry());
}

void PersonalMusicCache::resolveMasterEntries() {
    for (const std::string& path : data().paths->pathsMarked(PathRecord::Mark::UnresolvedEntry))
        resolveMasterEntry(path);
}

WebDav::Result<> PersonalMusicCache::refreshPlaylist(WebDav::Client& client, const WebDav::Path& path,
                                                     bool folderListed) {
    const WebDav::Result<> refreshed = LibraryReading(*this).refreshPlaylist(client, path, folderListed,
                                                                               masterEntryPaths().count(path.str()) != 0);
    const auto found = data().updaters.find(path.str());
    if (found != data().updaters.end() && found->second->folderRead()) {
        data().sent.shown(path.parent().str(), found->second->listedFiles());
        data().sent.listed(path.parent().str());
        data().paths->forgetTracksLeftBy(path.str());
    }
    return refreshed;
}

WebDav::Result<> PersonalMusicCache::update(WebDav::Client& client) {
    // The reading lists every folder it reads, and counts what it finds
    // there.
    data().paths->forgetTracksLeft();
    const WebDav::Result<> read = LibraryReading(*this).update(client);
    // Also what came into the folders it listed since earlier listings.
    for (const auto& entry : data().updaters) {
        if (entry.second->folderRead())
            data().sent.shown(entry.second->path().parent().str(), entry.second->listedFiles());
    }
    if (data().loaded && !data().interrupted) {
        // Of every folder it did not list, the notes tell, with what was
        // sent since they were taken.
        data().sent.allListed();
        noteFolders();
    } else if (!data().notes->replace(LibraryRoom(data()).listedFolderNotes(), data().paths->lasting())) {
        // The folders the root's listing showed are there all the same, to a
        // later start too.
        logWarningFormat("[PersonalMusicCache] what the library knows of the watch's folders is not kept on this "
                         "computer");
    }
    return read;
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
    // Removals that would leave the watch without a playlist, or without one
    // of this computer, which the user did not ask for, stay: the library is
    // kept whole and named, and the run does not pass for a success.
    for (const std::string& path : held.removalGuard.heldBack(held.updaters, holdsUnreadFolders())) {
        logWarningFormat("[PersonalMusicCache] flush: the run would take every playlist, or every one of this "
                         "computer, off the watch, and the user did not untick %s: it stays",
                         path.c_str());
        setPlaylist(held.updaters.at(path)->loaded());
        endsFlush(WebDav::Error::HttpFailure, firstRefusal);
    }
    // Removals first: a playlist whose folder the watch keeps goes back into
    // the master and all-tracks playlists before they are written.
    for (const auto& entry : held.updaters) {
        RemotePlaylistUpdater& updater = *entry.second;
        if (updater.state() != RemotePlaylistUpdater::Delete)
            continue;
        const WebDav::Result<bool> saved = updater.save(client);
        noteLeftUndone(updater);
        if (!saved.hasError() && !updater.loaded()) {
            held.sent.removed(updater.path().parent().str());
            held.paths->forgetTracksLeftBy(entry.first);
            // Kept for a later reading that cannot read the folder, the copy
            // the screens were shown would count files this delete took.
            held.unread.forgetShown(entry.first);
        }
        // A copy goes back into the master only where the master named it: a
        // dropped duplicate or a copy held elsewhere too, named anew, would
        // outrank the named copy at the next reading.
        const bool named = masterEntryPaths().count(entry.first) != 0;
        if (updater.loaded() && held.droppedCopies.mayReturnToMaster(entry.first) &&
            (named || !DroppedCopies::heldElsewhere(held.updaters, entry.first, *updater.loaded())))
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
        const std::shared_ptr<const RemotePlaylist> before = updater.loaded();
        const WebDav::Result<bool> saved = updater.save(client);
        if (!saved.hasError())
            noteTracksLeft(entry.first, before.get(), updater.loaded().get());
        // The listing before the write showed what was sent into the folder:
        // the playlist written lists it, or it is counted beside it. What
        // else came into the folder it showed, whatever became of the write.
        if (updater.listedBeforeWrite()) {
            held.sent.shown(updater.path().parent().str(), updater.listedFiles());
            if (!saved.hasError())
                held.sent.listed(updater.path().parent().str());
        }
        // A playlist file that was not written must not pass for synced.
        if (saved.hasError() && endsFlush(saved.error(), firstRefusal))
            return WebDav::Result<>::fromError(saved.error());
    }
    // The flush that ends a reading leaves the noting to the reading, which
    // is not whole until then; after one that was cut short, what the
    // library holds lacks folders it did not reach.
    if (held.loaded && !held.interrupted)
        noteFolders();
    return firstRefusal;
}

}  // namespace Music
