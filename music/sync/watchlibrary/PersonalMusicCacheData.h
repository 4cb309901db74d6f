#pragma once

#include "music/sync/watchlibrary/AllTracksPlaylistUpdater.h"
#include "music/sync/watchlibrary/DroppedCopies.h"
#include "music/sync/watchlibrary/FilesSent.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/MasterPlaylistUpdater.h"
#include "music/sync/watchlibrary/PathRecord.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"
#include "music/sync/watchlibrary/RemovalGuard.h"
#include "music/sync/watchlibrary/UnreadPlaylists.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Error.h"
#include "webdav/Path.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Music {

// The state of the cache, which its reading (LibraryReading) reads and
// repairs too.
struct PersonalMusicCache::InternalData {
    // What is known of each path of the watch's library; first, as the
    // holders below note into it.
    std::shared_ptr<PathRecord> paths = std::make_shared<PathRecord>();
    std::shared_ptr<MasterPlaylistUpdater> masterPlaylistUpdater = MasterPlaylistUpdater::create(paths);
    std::shared_ptr<AllTracksPlaylistUpdater> allTracksPlaylistUpdater = AllTracksPlaylistUpdater::create();
    // By playlist file path, in byte order.
    std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>> updaters;
    RemovalGuard removalGuard;
    bool loaded = false;
    // While any playlist file is unread, the all-tracks playlist is not
    // written: it would lose their tracks.
    UnreadPlaylists unread{*paths};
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
    // The last reading found neither the music root nor a master playlist
    // while the library knew of playlists on the watch, and left it unread:
    // a second such reading agrees.
    bool rootDoubted = false;
    // The last reading that the root answered with a listing or a 404 had
    // the listing.
    bool rootListed = false;
    // The playlist files of the folders a listing of the root showed since
    // the last reading that got to its end: a reading that stops after the
    // listing (its master unread) reads none of them, and the next one must
    // not take a folder its listing leaves out for gone.
    std::set<std::string> listedUnread;
    // The bytes held outside any playlist since the last reading began: the
    // loose files of the music root, and by playlist file what its folder
    // holds that no playlist lists, as the last step that listed the folder
    // found it. A folder read, then removed, is counted once.
    uint64_t strayBytes = 0;
    std::map<std::string, uint64_t> folderStrayBytes;
    // The copies the last reading's merge let go.
    DroppedCopies droppedCopies;
    // What the library last knew of each playlist folder; held in memory
    // until the watch's own are set.
    std::shared_ptr<FolderNotes> notes = std::make_shared<FolderNotes>();
    // The audio files sent that neither a listing nor the notes count yet.
    FilesSent sent{paths};
    // By playlist file, the audio files its loaded playlist listed before a
    // write of the file that lists them no more: the watch holds them until
    // a listing of the folder settles them, outside any playlist.
    std::map<std::string, std::map<std::string, uint64_t>> tracksLeft;
};

}  // namespace Music
