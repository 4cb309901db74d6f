#pragma once

#include "music/sync/tracker/StorageInfo.h"
#include "music/sync/watchlibrary/RoomBeside.h"
#include "site/RequestHandler.h"
#include "site/Result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Music {

class PersonalMusicCache;
class RemotePlaylist;
class Tracker;

using StorageResult = Site::Result<std::shared_ptr<const StorageInfo>>;

// The listing a reservation's figures are weighed against: read anew from
// the web API, or the one the tracker's storage manager holds, which the
// answer to each post keeps up to date. A post from a held listing that
// another client has changed since carries an old version: the web API
// rejects it, and the manager reads the listing and posts again.
enum class StorageListing { Read, Held };

// Makes the music feature's reservation on the watch equal to the figures;
// neverLower keeps each figure that is already higher: while the watch holds
// folders that could not be read and whose content is not known, the room
// they take is only in the reservation as it stands, and the bytes sent since
// it was posted (sentSince) come beside it; those figures come from the
// reservation itself, so the listing is read for them whatever the listing
// asked for. Without a reserved item in the listing nothing is sent and its
// figures come back; nothing is sent either when the figures are those of
// the listing.
StorageResult updateStorageReservation(const std::shared_ptr<Tracker>& tracker, uint64_t bytes, int count,
                                       const Site::CancellationCheck& check, bool neverLower = false,
                                       uint64_t sentSince = 0, StorageListing listing = StorageListing::Read);

// The same with the number of the playlists and the sum of their sizes, and
// the room the watch's files take beside them (files outside any playlist,
// folders that could not be read): its room is taken all the same. While
// that room is not known, no figure goes lower.
StorageResult updateStorageReservationForPlaylists(
    const std::shared_ptr<Tracker>& tracker,
    const std::map<std::string, std::shared_ptr<const RemotePlaylist>>& playlists,
    const Site::CancellationCheck& check, const RoomBeside& beside = RoomBeside(),
    StorageListing listing = StorageListing::Read);

// The same with the library's room beside its playlists; once the web API
// holds the figures, the library counts the files it sends from there.
StorageResult updateStorageReservationForLibrary(
    const std::shared_ptr<Tracker>& tracker, PersonalMusicCache& library,
    const std::map<std::string, std::shared_ptr<const RemotePlaylist>>& playlists,
    const Site::CancellationCheck& check, StorageListing listing = StorageListing::Read);

}  // namespace Music
