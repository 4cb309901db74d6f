#include "tests/music/sync/watchlibrary/PostedReservation.h"

#include "music/sync/tracker/StorageReservation.h"
#include "music/sync/tracker/Tracker.h"
#include "music/sync/tracker/TrackerStorageManager.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "site/API.h"
#include "site/AuthenticationManager.h"
#include "site/TrackerInfo.h"
#include "site/WebApiSettings.h"
#include "tests/peers/InProcessWebApi.h"

namespace librarycheck {

namespace {

using testpeers::StandInWebApi;

}  // namespace

PostedReservation::PostedReservation() : webApi_(Site::WebApiSettings::DefaultClientCredential) {}
PostedReservation::~PostedReservation() = default;

bool PostedReservation::start() {
    auto signedIn = std::make_shared<Site::AuthenticationManager>(
        Site::OAuth(webApi_.accessToken(), webApi_.refreshToken()));
    auto api = Site::API::create(0, std::make_shared<testpeers::InProcessWebApi>(webApi_), signedIn);
    if (!api)
        return false;
    Site::TrackerInfo record;
    record.data.wireId = "0A1B";
    tracker_ = std::make_shared<Music::Tracker>(
        record, Music::TrackerStorageManager::create(record.data.wireId, std::move(api)), nullptr, nullptr);
    return true;
}

void PostedReservation::hold(uint64_t bytes) {
    webApi_.setStorageServices({{StandInWebApi::MusicServiceId, "Music", bytes, 0}});
}

// Zero also stands for no music service at all, so the two look alike to the caller.
uint64_t PostedReservation::held() const {
    const auto music = webApi_.storageService(StandInWebApi::MusicServiceId);
    return music ? music->allocatedBytes : 0;
}

PostedReservation::Posted PostedReservation::post(Music::PersonalMusicCache& cache) {
    // One snapshot of the playlists serves both the room figure and the post, so exact describes
    // the same input as bytes.
    const Music::PersonalMusicCache::PlaylistMap playlists = cache.loadedPlaylists();
    const Music::RoomBeside beside = cache.roomBeside(playlists);
    Posted posted;
    updateStorageReservationForLibrary(tracker_, cache, playlists, {});
    posted.bytes = held();
    posted.exact = beside.known;
    return posted;
}

}  // namespace librarycheck
