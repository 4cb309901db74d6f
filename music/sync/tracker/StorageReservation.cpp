/*
 * Brings the watch's reservation in line with what the library needs. The library call asks for
 * the room beside the playlists, the playlist call adds up sizes and counts, and the base call
 * weighs the totals against a listing and posts them if they differ. Results and errors travel
 * back up unchanged.
 */
#include "music/sync/tracker/StorageReservation.h"

#include "music/sync/tracker/Tracker.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"

#include <algorithm>

namespace Music {

StorageResult updateStorageReservation(const std::shared_ptr<Tracker>& tracker, uint64_t bytes, int count,
                                       const Site::CancellationCheck& check, bool neverLower,
                                       uint64_t sentSince, StorageListing listing) {
    if (!tracker)
        return StorageResult::fromError(Site::NotCarriedOut);
    const std::shared_ptr<TrackerStorageManager>& manager = tracker->storageManager();
    const bool read = listing == StorageListing::Read || neverLower;
    StorageResult refreshed = read ? manager->refresh(check) : manager->held(check);
    if (refreshed.error || !refreshed.value)
        return refreshed;
    const std::shared_ptr<const Site::OxelService> item = findReservedItem(*refreshed.value);
    if (!item)
        return refreshed;
    // Copying the listed entry keeps its serviceId and name, so the comparison below can differ by
    // the two figures alone.
    Site::ServiceStorage desired = item->info;
    // With 500 bytes wanted, 800 listed and 100 sent since, neverLower gives max(500, 900) = 900;
    // without it the figure drops to 500.
    desired.allocatedBytes = neverLower ? std::max(bytes, item->info.allocatedBytes + sentSince) : bytes;
    desired.numEntities = neverLower ? std::max(count, item->info.numEntities) : count;
    if (Site::sameStorage(desired, item->info))
        return refreshed;
    return manager->reserve(desired, check);
}

StorageResult updateStorageReservationForPlaylists(
    const std::shared_ptr<Tracker>& tracker,
    const std::map<std::string, std::shared_ptr<const RemotePlaylist>>& playlists,
    const Site::CancellationCheck& check, const RoomBeside& beside, StorageListing listing) {
    uint64_t playlistBytes = 0;
    // An empty playlist pointer adds no bytes but still counts as an entry in playlists.size().
    for (const auto& entry : playlists) {
        if (entry.second)
            playlistBytes += static_cast<uint64_t>(entry.second->sizeInBytes());
    }
    return updateStorageReservation(tracker, beside.withPlaylists(playlistBytes),
                                    static_cast<int>(playlists.size()) + beside.playlists, check, !beside.known,
                                    beside.sentSinceReserved, listing);
}

StorageResult updateStorageReservationForLibrary(
    const std::shared_ptr<Tracker>& tracker, PersonalMusicCache& library,
    const std::map<std::string, std::shared_ptr<const RemotePlaylist>>& playlists,
    const Site::CancellationCheck& check, StorageListing listing) {
    // Figures that already match come back without a post and still count as posted for the
    // library, because the listing carries them.
    const StorageResult updated =
        updateStorageReservationForPlaylists(tracker, playlists, check, library.roomBeside(playlists), listing);
    // Without a reserved item nothing holds the files sent.
    if (!updated.error && updated.value && findReservedItem(*updated.value))
        library.reservationPosted();
    return updated;
}

}  // namespace Music
