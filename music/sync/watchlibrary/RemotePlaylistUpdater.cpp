#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"

#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/watchlibrary/PlaylistFileWriter.h"
#include "music/sync/watchlibrary/PlaylistFolderCleaner.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "music/sync/watchlibrary/WholeUploads.h"
#include "toolkit/LogRoute.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace Music {

namespace {

MasterPlaylist::Entry entryOf(const std::shared_ptr<const RemotePlaylist>& playlist, const std::string& identifier) {
    MasterPlaylist::Entry entry;
    if (playlist) {
        entry.title = playlist->description.name;
        entry.path = playlist->remotePath;
        entry.identifier = identifier;
    }
    return entry;
}

// The playlist with the tracks whose files are named missing: the same
// object when it has none of them.
std::shared_ptr<const RemotePlaylist> withFilesMissing(const std::shared_ptr<const RemotePlaylist>& playlist,
                                                       const std::set<std::string>& files) {
    if (!playlist || files.empty())
        return playlist;
    RemotePlaylist fresh;
    // An entry that repeats a track holds the same object: its copy is
    // made once, so that the entries still share it.
    std::map<const RemoteTrack*, RemoteTrackPtr> copies;
    bool changed = false;
    for (const auto& item : playlist->items) {
        RemoteTrackPtr track = item->track;
        if (track && track->state == RemoteTrack::Present && files.count(WebDav::Path(track->path).str())) {
            RemoteTrackPtr& copy = copies[track.get()];
            if (!copy) {
                auto missing = std::make_shared<RemoteTrack>(*track);
                missing->state = RemoteTrack::Missing;
                missing->size = 0;
                copy = missing;
            }
            track = copy;
            changed = true;
        }
        fresh.addItem(item->id.key, track);
    }
    if (!changed)
        return playlist;
    return RemotePlaylist::withEntriesOf(playlist, std::move(fresh));
}

}  // namespace

RemotePlaylistUpdater::RemotePlaylistUpdater(const WebDav::Path& path, std::shared_ptr<PathRecord> paths)
    : path_(path), file_(paths, path.str()), folder_(std::move(paths), path.str()) {}

std::shared_ptr<RemotePlaylistUpdater> RemotePlaylistUpdater::create(const WebDav::Path& path,
                                                                     std::shared_ptr<PathRecord> paths) {
    return std::shared_ptr<RemotePlaylistUpdater>(new RemotePlaylistUpdater(path, std::move(paths)));
}

bool RemotePlaylistUpdater::setDesired(const std::shared_ptr<const RemotePlaylist>& playlist) {
    if (playlist && playlist->remotePath != path_.str())
        return false;
    source_.reset();
    unresolved_ = false;
    desired_ = playlist;
    updateState();
    return true;
}

bool RemotePlaylistUpdater::setDesired(const std::shared_ptr<Source>& source) {
    if (!source || source->remotePath() != path_.str())
        return false;
    source_ = source;
    unresolved_ = true;
    return true;
}

void RemotePlaylistUpdater::resolve() const {
    if (!unresolved_)
        return;
    unresolved_ = false;
    desired_ = source_->playlist();
    updateState();
}

const std::shared_ptr<const RemotePlaylist>& RemotePlaylistUpdater::desired() const {
    resolve();
    return desired_;
}

bool RemotePlaylistUpdater::desires(const std::string& identity) const {
    if (source_)
        return source_->description().identity.text == identity;
    return desired_ && desired_->description.identity.text == identity;
}

void RemotePlaylistUpdater::setLoaded(const std::shared_ptr<const RemotePlaylist>& playlist,
                                      const std::string& identifier) {
    loaded_ = playlist;
    identifier_ = playlist ? identifier : std::string();
    if (playlist)
        file_.setMayHoldWrittenFile(false);
    source_.reset();
    unresolved_ = false;
    desired_ = loaded_;
    updateState();
}

void RemotePlaylistUpdater::reset() {
    file_.setMayHoldWrittenFile(false);
    emptied_.reset();
    loaded_.reset();
    identifier_.clear();
    source_.reset();
    unresolved_ = false;
    desired_.reset();
    updateState();
}

void RemotePlaylistUpdater::updateState() const {
    state_ = None;
    pending_.reset();
    unsettled_ = false;
    if (desired_ == loaded_) {
        // Taken for absent, a file a write may have left would stay on the
        // watch after its playlist was removed, and the screens would take
        // the playlist for gone.
        state_ = desired_ ? InSync : file_.mayHoldWrittenFile() ? Delete : None;
        return;
    }
    if (!desired_) {
        state_ = Delete;
        return;
    }
    unsettled_ = true;
}

void RemotePlaylistUpdater::settle() const {
    resolve();
    if (!unsettled_)
        return;
    unsettled_ = false;
    std::shared_ptr<JSPF::SerializedData> document = JSPF::writePlaylist(desired_);
    if (!loaded_) {
        state_ = Create;
        pending_ = std::move(document);
    } else if (document->identifier != identifier_) {
        state_ = Update;
        pending_ = std::move(document);
    } else {
        state_ = InSync;
    }
}

RemotePlaylistUpdater::State RemotePlaylistUpdater::state() const {
    settle();
    return state_;
}

MasterPlaylist::Entry RemotePlaylistUpdater::masterEntry() const {
    switch (state()) {
    case InSync:
        return entryOf(loaded_, identifier_);
    case Create:
    case Update:
        return entryOf(desired_, pending_->identifier);
    default:
        return MasterPlaylist::Entry();
    }
}

MasterPlaylist::Entry RemotePlaylistUpdater::masterEntryPlace() const {
    // Whatever the document, a desired playlist keeps this file: an unchanged
    // document is the loaded one, which bears the same name.
    if (source_) {
        MasterPlaylist::Entry entry;
        entry.title = source_->description().name;
        entry.path = source_->remotePath();
        return entry;
    }
    return entryOf(desired_, std::string());
}

WebDav::Result<> RemotePlaylistUpdater::refresh(WebDav::Client& client,
                                                const std::vector<UploadRecord::Upload>& recorded,
                                                bool folderListed, bool namedByMaster, bool deferred) {
    folder_.startRefresh();
    // Until the refresh reads the folder and its file, if it has one. The
    // reading decides on a file a write may have left, as on any other.
    file_.setMayHoldUnreadFile(true);
    file_.setMayHoldWrittenFile(false);
    emptied_.reset();
    if (!WatchLayout::isPlaylistFolder(path_.parent())) {
        file_.setMayHoldUnreadFile(false);
        folder_.forgetSubfolders();
        setLoaded(nullptr, std::string());
        return WebDav::Result<>();
    }

    PlaylistFileReader reader(path_, file_, folder_, loaded_ != nullptr);
    const WebDav::Result<PlaylistFileReader::Reading> reading = reader.read(client, folderListed, namedByMaster);
    if (reading.hasError())
        return WebDav::Result<>::fromError(reading.error());
    const std::shared_ptr<WebDav::FolderContent>& listing = reading.value().listing;
    setLoaded(reading.value().parsed.playlist, reading.value().parsed.identifier);

    if (listing && !recorded.empty()) {
        const WebDav::Result<> listed = listWholeUploads(client, *listing, recorded);
        if (listed.hasError())
            return listed;
    }
    const std::shared_ptr<const RemotePlaylist> read = loaded_;
    const std::string readIdentifier = identifier_;
    const WebDav::Result<> repaired = dropMissingTracks(client);
    if (repaired.hasError())
        return repaired;
    if (deferred && listing && read && !loaded_) {
        // A misread of every playlist file would otherwise take the whole
        // library, folder by folder, before anything could weigh it.
        emptied_ = Emptied{listing, read, readIdentifier};
        return WebDav::Result<>();
    }
    if (listing)
        return clean(client, listing, read, readIdentifier);
    return WebDav::Result<>();
}

WebDav::Result<> RemotePlaylistUpdater::removeEmptied(WebDav::Client& client) {
    if (!emptied_)
        return WebDav::Result<>();
    const Emptied emptied = std::move(*emptied_);
    emptied_.reset();
    return clean(client, emptied.listing, emptied.read, emptied.identifier);
}

WebDav::Result<> RemotePlaylistUpdater::store(WebDav::Client& client,
                                              const std::shared_ptr<const RemotePlaylist>& playlist) {
    const std::shared_ptr<JSPF::SerializedData> document = JSPF::writePlaylist(playlist);
    const WebDav::Result<> stored = PlaylistFileWriter(path_, file_, folder_).put(client, document->data);
    if (stored.hasError())
        return stored;
    setLoaded(playlist, document->identifier);
    return WebDav::Result<>();
}

WebDav::Result<> RemotePlaylistUpdater::listWholeUploads(WebDav::Client& client, const WebDav::FolderContent& listing,
                                                         const std::vector<UploadRecord::Upload>& recorded) {
    const WholeUploads whole(recorded, listing);
    const std::shared_ptr<const RemotePlaylist> placed = RemotePlaylist::fromPlaylist(whole.place(loaded_, path_));
    if (!placed)
        return WebDav::Result<>();
    // A file written where the folder held none is a copy the library made,
    // as a sync's is: one the watch held before outranks it.
    if (!loaded_)
        file_.setNewCopy(true);
    const WebDav::Result<> stored = store(client, placed);
    if (!stored.hasError() || WatchLayout::endsLibraryWork(stored.error()))
        return stored;
    // The watch refuses the playlist file. A folder with a playlist file is
    // left as it is, unread, until a reading lists them: taken for files no
    // playlist lists, they would go, and with them a playlist whose file does
    // not list a track yet, a playlist being built. Without a playlist file
    // they go, as they would with no record: kept unlisted, they would fill
    // the watch unseen by the user and by the reservation of room.
    logWarningFormat("[RemotePlaylistUpdater] refresh: %s could not list the whole files sent to it (%d)",
                     path_.str().c_str(), int(stored.error()));
    if (loaded_)
        return stored;
    return PlaylistFileWriter(path_, file_, folder_).writtenInDoubt(client) ? stored : folder_.noteRefusal(stored);
}

WebDav::Result<> RemotePlaylistUpdater::dropMissingTracks(WebDav::Client& client) {
    const std::shared_ptr<const RemotePlaylist> present = RemotePlaylist::fromPlaylist(loaded_);
    if (present == loaded_)
        return WebDav::Result<>();
    if (!present) {
        setLoaded(nullptr, std::string());
        return WebDav::Result<>();
    }
    // A playlist file the watch keeps naming files it lacks is left as it
    // is: the library is not whole until it is written.
    return folder_.noteRefusal(store(client, present));
}

WebDav::Result<> RemotePlaylistUpdater::clean(WebDav::Client& client,
                                              const std::shared_ptr<WebDav::FolderContent>& listing,
                                              const std::shared_ptr<const RemotePlaylist>& read,
                                              const std::string& readIdentifier) {
    PlaylistFolderCleaner cleaner(path_, file_, folder_);
    const WebDav::Result<> cleaned = cleaner.clean(client, listing, loaded_, read != nullptr);
    if (cleaner.keptPlaylistFile())
        setLoaded(read, readIdentifier);
    return cleaned;
}

WebDav::Result<bool> RemotePlaylistUpdater::save(WebDav::Client& client) {
    folder_.startSave();
    switch (state()) {
    case Create:
    case Update:
        return write(client);
    case Delete:
        return remove(client);
    default:
        return WebDav::Result<bool>::fromValue(false);
    }
}

WebDav::Result<bool> RemotePlaylistUpdater::write(WebDav::Client& client) {
    using SaveResult = WebDav::Result<bool>;
    PlaylistFileWriter writer(path_, file_, folder_);
    if (state_ == Create && file_.mayHoldUnreadFile()) {
        const WebDav::Result<> free = writer.ensureNoUnreadFile(client);
        if (free.hasError()) {
            folder_.noteRefusal(free);
            return SaveResult::fromError(free.error());
        }
    }
    // A write the watch answered with a failure may still have made the
    // file: it is a new copy all the same.
    if (state_ == Create)
        file_.setNewCopy(true);
    const WebDav::Result<> made = writer.listBeforeWrite(client, loaded_, desired_);
    if (made.hasError()) {
        folder_.noteRefusal(made);
        return SaveResult::fromError(made.error());
    }
    const WebDav::Result<> stored = writer.put(client, pending_->data);
    if (stored.hasError()) {
        if (state_ == Create)
            file_.setMayHoldWrittenFile(true);
        folder_.noteRefusal(stored);
        return SaveResult::fromError(stored.error());
    }
    const std::string identifier = pending_->identifier;
    setLoaded(desired_, identifier);
    folder_.notePlaylistFileWritten();
    return SaveResult::fromValue(true);
}

WebDav::Result<bool> RemotePlaylistUpdater::remove(WebDav::Client& client) {
    using SaveResult = WebDav::Result<bool>;
    // Only a playlist's own folder is ever removed whole.
    if (!WatchLayout::isPlaylistFolder(path_.parent())) {
        reset();
        return SaveResult::fromValue(true);
    }
    PlaylistFolderCleaner cleaner(path_, file_, folder_);
    const WebDav::Result<> removed = cleaner.removeFolder(client);
    if (cleaner.keptPlaylistFile()) {
        // The watch keeps the playlist file: the playlist stays what the
        // library holds, and the master and all-tracks playlists keep naming
        // it. The files the removal took before it are gone all the same:
        // the copy kept lists them as missing, so that what the playlist
        // takes of the watch, and the files it is known to hold, are what
        // the watch still holds.
        const std::shared_ptr<const RemotePlaylist> kept = withFilesMissing(loaded_, cleaner.removedFiles());
        const std::string identifier = identifier_;
        setLoaded(kept, identifier);
    } else {
        reset();
        file_.setNewCopy(false);
    }
    if (removed.hasError())
        return SaveResult::fromError(removed.error());
    return SaveResult::fromValue(true);
}

}  // namespace Music
