#include "music/sync/devicedata/LoadRemoteLibrary.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "music/sync/engine/SyncError.h"
#include "webdav/Client.h"
#include "webdav/Session.h"

namespace Music {

namespace {

std::optional<int> errorOf(const WebDav::Result<>& result) {
    if (!result.hasError())
        return std::nullopt;
    return static_cast<int>(result.error());
}

}  // namespace

std::optional<int> loadRemoteLibrary(const std::shared_ptr<WebDav::Session>& session,
                                     const std::shared_ptr<PersonalMusicCache>& cache,
                                     const std::function<MV::CancellationResult()>& check,
                                     DeviceData::Playlists& playlists,
                                     const std::function<void()>& written) {
    if (!session || !cache)
        return static_cast<int>(SyncError::ConnectionFailure);
    if (cache->isLoaded()) {
        // A file the watch refuses fails the playlist's operation, which
        // reported it; the reading goes on and repairs the library, so that
        // the master and all-tracks playlists name no file the watch lacks.
        WebDav::Client writer(session->sender(), nullptr);
        const WebDav::Result<> flushed = cache->flush(writer);
        if (written)
            written();
        if (const std::optional<int> error = errorOf(WatchLayout::communicationFilter(flushed)))
            return error;
    }
    WebDav::Client reader(session->sender(), check);
    if (const std::optional<int> error = errorOf(cache->update(reader)))
        return error;
    playlists = cache->loadedPlaylists();
    return std::nullopt;
}

}  // namespace Music
