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
    // The bytes of the loose files of the music root since the last reading
    // began (what a playlist's folder holds that no playlist lists is the
    // record's). A folder read, then removed, is counted once.
    uint64_t strayBytes = 0;
    // The copies the last reading's merge let go.
    DroppedCopies droppedCopies;
    // What the library last knew of each playlist folder; held in memory
    // until the watch's own are set.
    std::shared_ptr<FolderNotes> notes = std::make_shared<FolderNotes>();
    // The audio files sent that neither a listing nor the notes count yet.
    FilesSent sent{paths};
};

}  // namespace Music
