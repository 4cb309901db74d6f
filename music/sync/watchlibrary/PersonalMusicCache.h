#pragma once

#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/LibraryReadBack.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"
#include "music/sync/watchlibrary/RoomBeside.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"
#include "webdav/Path.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Music {

class AllTracksPlaylistUpdater;
class FolderNotes;
class MasterPlaylistUpdater;
class UnreadFolders;

// The client's model of the music library on the watch: every playlist file
// as the watch has it (loaded) and as it should have it (desired), the master
// playlist and the all-tracks playlist. update reads and repairs the whole
// library, the sync changes desired playlists, flush writes the differences.
// Used only on the device's run-loop thread; it takes no lock.
class PersonalMusicCache {
public:
    // Playlists by identity; one without an identity that names a single
    // playlist by its file's path, so that each such file stays a playlist
    // of its own in the reservation and the all-tracks playlist.
    using PlaylistMap = std::map<std::string, std::shared_ptr<const RemotePlaylist>>;

    static std::shared_ptr<PersonalMusicCache> create();

    // The record of the uploads the watch took whole, which update lists
    // where the watch's playlist files do not yet; none: every file they
    // do not list goes.
    void setUploadRecord(std::shared_ptr<UploadRecord> record);
    // What the library last knew of each playlist folder of the watch, kept
    // beyond this program's run: a folder the watch will not list keeps its
    // room in the reservation and holds back the playlist it held. None:
    // held in memory only.
    void setFolderNotes(std::shared_ptr<FolderNotes> notes);
    // Notes an upload the watch took whole; not answered: its body went
    // out whole but no answer came, and the watch may hold it or not. Only
    // an answered one counts in the room beside the playlists until a
    // listing shows the file.
    void recordUpload(const UploadRecord::Upload& upload, bool answered = true);
    // Forgets the recorded uploads into the folder of a playlist that leaves
    // the watch, before its first delete: a watch lost during the delete
    // must not have the record bring it back. Only that folder's: another
    // copy of the playlist, in a folder of its own, stays, and with it what
    // the record says of it. False when the record still holds them.
    bool forgetUploads(const WebDav::Path& folder);

    // What the screens were last shown of the watch's playlists: a playlist
    // file that a reading cannot read keeps what they showed of it when the
    // library holds nothing of its own, so that it stays in the reservation,
    // the rows and the all-tracks playlist.
    void setLastShown(const PlaylistMap& playlists);

    bool isLoaded();
    // Whether the watch's library is whole as the last reading and the
    // writes since left it: every folder read, the master, the all-tracks and
    // every playlist file written as meant, and every removal carried out.
    // Files left outside any playlist do not count: their bytes are reserved.
    bool isWhole();
    // The watch's answer to the first library step it did not carry out
    // since the last reading; none when it carried out every one.
    std::optional<WebDav::Error> refusal();
    // The library as the last reading and the writes since left it, which
    // decides how a sync ends.
    LibraryReadBack readBack();
    // Whether a folder of the last reading could not be read: any playlist
    // the library does not hold may be in it.
    bool holdsUnreadFolders();
    // The folders of the last reading that could not be read, in path order.
    std::vector<WebDav::Path> unreadFolders();
    // Whether a folder the last reading could not read may hold the playlist:
    // it held the playlist when the library last knew it, the record names
    // an upload of the playlist into it, or nothing tells what it holds (see
    // UnreadFolders). Sent now, such a playlist could be on the watch twice
    // for good.
    bool mayBeInUnreadFolder(const PlaylistDescription& description);
    // The same question for the screens, asked later of what this reading
    // found, and of the playlist files a removal since left in doubt; none
    // when the reading read every folder and no removal left such a file.
    std::shared_ptr<const UnreadFolders> unreadFolderContents();
    // Whether the library holds what every unread playlist file last held:
    // only then do its playlists give every track for the all-tracks
    // playlist and every byte for the reservation of room.
    bool holdsEveryUnreadPlaylist();
    // The bytes of the files the watch still holds outside any playlist,
    // after deletes it refused, until the next reading settles them; those
    // of the copies the playlists by key do not show count too.
    uint64_t strayBytes();
    // The room the watch's files take beside the playlists (as the library
    // counts them, by key): strayBytes, and every playlist file the last
    // reading could not read, by what it noted of the folder (its listing in
    // that reading, else what the last reading that listed the folder found
    // there), beyond what the library holds of it. A file the library holds
    // nothing of and no reading listed leaves the room not known, and so
    // does a subfolder no listing showed whole; the files sent since the
    // reservation was last posted are then counted beside it.
    RoomBeside roomBeside(const PlaylistMap& playlists);
    // The web API holds a reservation posted from roomBeside: it counts
    // every file sent so far.
    void reservationPosted();
    PlaylistMap loadedPlaylists();
    // The keys (as in PlaylistMap) of the loaded playlists whose files the
    // master playlist, as the watch holds it, does not name.
    std::set<std::string> unnamedPlaylists();
    // The keys of the loaded playlists that the watch does not show as they
    // are: the master playlist does not name its file, or the all-tracks
    // playlist, as the watch holds them, does not list every track of it.
    std::set<std::string> playlistsNotNamedWhole();
    PlaylistMap desiredPlaylists();
    // The desired playlist of that identity, the first in path order.
    std::shared_ptr<const RemotePlaylist> playlistWithIdentity(const std::string& identity);
    // The playlist of that identity as the watch's files hold it, the first
    // in path order.
    std::shared_ptr<const RemotePlaylist> loadedPlaylistWithIdentity(const std::string& identity);

    // Makes the playlist the desired version of its file. Only a file of a
    // playlist folder of the music root can be one, and not one the last
    // reading could not read: it stays as it is (see UnreadPlaylists).
    void setPlaylist(const std::shared_ptr<const RemotePlaylist>& playlist);
    // Makes the source's playlist, as it is whenever read, the desired
    // version of its file.
    void setPlaylist(const std::shared_ptr<RemotePlaylistUpdater::Source>& source);
    // Marks the playlist file for deletion; not one the last reading could
    // not read.
    void removePlaylist(const WebDav::Path& path);
    // The identities of the playlists the user's choice takes off the watch:
    // only removals of those may leave the watch without any playlist (see
    // RemovalGuard).
    void setChosenRemovals(std::set<std::string> identities);
    // This computer's machine id: only removals the user's choice asked for
    // may take every playlist of this computer off the watch either.
    void setThisComputer(std::string machineId);

    // Rereads one playlist file and its folder; listed: the root's listing
    // has just shown the folder.
    WebDav::Result<> refreshPlaylist(WebDav::Client& client, const WebDav::Path& path, bool folderListed = false);
    // Reads the whole library from the watch, repairs it and writes what the
    // repair changed. The record forgets only the uploads of folders whose
    // listing the reading read: there, what the library lists is settled,
    // and what it does not list is gone. Of a folder it did not read (a
    // failed root listing, a folder that could not be listed, a playlist file
    // not served, a watch that refused the file listing them) it keeps them,
    // and the library lists them once a reading reads the folder; such a
    // folder is read even when the root's next listing leaves it out. Each
    // master entry is reduced to one path first. Of two folders read whole
    // that hold one playlist (one valid identity) one stays, as
    // DuplicatePlaylists ranks them. A step the watch refuses does not end
    // the reading: the rest is still read and repaired, and the library is
    // not whole.
    WebDav::Result<> update(WebDav::Client& client);
    // Removes the playlists that are to go, then writes the master, the
    // all-tracks playlist and every playlist file whose watch copy differs
    // from the desired one; the all-tracks playlist waits while a playlist
    // file could not be read. A lost link ends it at once; the first step
    // the watch refused is reported, after the others were carried out.
    WebDav::Result<> flush(WebDav::Client& client);

private:
    struct InternalData;
    // The reading works on the cache's state and steps.
    friend class LibraryReading;
    // The room of the files, which it counts from the cache's state.
    friend class LibraryRoom;

    PersonalMusicCache() = default;

    InternalData& data();
    // The updater of a playlist file, made on first use; none for a path
    // that is not a playlist file of the music root.
    std::shared_ptr<RemotePlaylistUpdater> updaterFor(const WebDav::Path& path);
    PlaylistMap playlists(bool desired);
    // Notes the tracks a write of the playlist file left on the watch
    // outside it: the loaded playlist before it listed them, the file
    // written lists them no more.
    void noteTracksLeft(const std::string& path, const RemotePlaylist* before, const RemotePlaylist* after);
    // The playlist files the master playlist, as the watch holds it, names.
    std::set<std::string> masterEntryPaths();
    // Gives the master playlist a place for the updater's desired playlist.
    void placeInMaster(const RemotePlaylistUpdater& updater);
    // Gives the master playlist the identifiers of the documents set since
    // the last time, before the updaters' loaded copies can change.
    void resolveMasterEntries();
    void resolveMasterEntry(const std::string& path);
    // Notes what the library knows of each folder, once it knows every
    // folder: after a reading, and after a flush of a library read whole.
    // The folders the reading could not read keep what was known before.
    void noteFolders();
    // The folders of the unread playlist files the library holds nothing of.
    std::vector<WebDav::Path> unknownUnreadFolders();
    // Notes the playlist file as unread; the library keeps what it last held
    // of it, or else what the screens were last shown, with the whole
    // uploads the record and the folder's listing give its entries.
    void keepUnread(const std::string& path);
    // Notes what an updater's last step left undone.
    void noteLeftUndone(const RemotePlaylistUpdater& updater);
    void noteRefusal(WebDav::Error error);
    // The same for a failure that may have been a lost link, which ends the
    // work and is reported as such.
    void noteRefusalOf(WebDav::Error error);
    // Keeps the error of a step that failed as the flush's answer, if it is
    // its first refusal; true when the step lost the link and the flush ends.
    bool endsFlush(WebDav::Error error, WebDav::Result<>& firstRefusal);

    std::shared_ptr<InternalData> data_;
};

}  // namespace Music
