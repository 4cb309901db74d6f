#include "tests/music/sync/watchlibrary/PostedReservation.h"

#include "music/sync/tracker/StorageReservation.h"
#include "music/sync/tracker/Tracker.h"
#include "music/sync/tracker/TrackerStorageManager.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "site/TrackerInfo.h"

namespace librarycheck {

namespace {

using testpeers::StandInWebApi;

}  // namespace

PostedReservation::PostedReservation() = default;
PostedReservation::~PostedReservation() = default;

bool PostedReservation::start() {
    if (!peers_.startWebApi())
        return false;
    Site::TrackerInfo record;
    record.data.wireId = "0A1B";
    tracker_ = std::make_shared<Music::Tracker>(record, Music::TrackerStorageManager::create(record.data.wireId,
                                                                                             peers_.makeApi()),
                                                nullptr, nullptr);
    return true;
}

void PostedReservation::hold(uint64_t bytes) {
    peers_.webApi.setStorageServices({{StandInWebApi::MusicServiceId, "Music", bytes, 0}});
}

uint64_t PostedReservation::held() const {
    const auto music = peers_.webApi.storageService(StandInWebApi::MusicServiceId);
    return music ? music->allocatedBytes : 0;
}

PostedReservation::Posted PostedReservation::post(Music::PersonalMusicCache& cache) {
    const Music::PersonalMusicCache::PlaylistMap playlists = cache.loadedPlaylists();
    const Music::RoomBeside beside = cache.roomBeside(playlists);
    Posted posted;
    updateStorageReservationForLibrary(tracker_, cache, playlists, {});
    posted.bytes = held();
    posted.exact = beside.known;
    return posted;
}

}  // namespace librarycheck
