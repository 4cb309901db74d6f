#include "music/context/MVAllPlaylistsLoaderInputs.h"

#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicDataProvider.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/sync/devicedata/DeviceData.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "toolkit/MVMusicUtils.h"

namespace {

// The watch's playlists of the data, sharing the data's lifetime. A playlist
// the watch's master playlist does not name is not shown on the watch: it is
// not there for the rows, and its choice stays until a sync names it.
std::shared_ptr<const MVAllPlaylistsLoaderOperation::WatchPlaylistMap> playlistsOf(
    const std::shared_ptr<const Music::DeviceData>& data) {
    if (!data)
        return nullptr;
    if (data->unnamed.empty())
        return std::shared_ptr<const MVAllPlaylistsLoaderOperation::WatchPlaylistMap>(data, &data->playlists);
    auto shown = std::make_shared<MVAllPlaylistsLoaderOperation::WatchPlaylistMap>(data->playlists);
    for (const std::string& identity : data->unnamed)
        shown->erase(identity);
    return shown;
}

// What the load needs of the running sync operation, read once so that the
// whole load sees one state of it.
std::optional<MVAllPlaylistsLoaderOperation::RunningOperation> runningOperation(
    const std::shared_ptr<Music::SyncServiceOperation>& operation) {
    if (!operation)
        return std::nullopt;
    const Music::SyncServiceOperation::Status status = operation->status();
    MVAllPlaylistsLoaderOperation::RunningOperation running;
    running.identifier = operation->identifier();
    running.playlist = operation->playlist();
    running.remotePlaylist = status.remotePlaylist;
    running.pendingTrackKeys = status.pendingTrackKeys;
    running.currentTrackKey = status.currentTrackKey;
    return running;
}

}  // namespace

MVAllPlaylistsLoaderOperation::Inputs MVAllPlaylistsLoaderInputs::read(MVMusicContext* context) {
    MVAllPlaylistsLoaderOperation::Inputs inputs;
    if (!context)
        return inputs;
    inputs.context = context;
    inputs.machineId = MVMusicUtils::machineId();
    if (const auto local = context->localPlaylistsManager()) {
        inputs.localPlaylists = local->playlists();
        inputs.scanState = local->scanState();
        inputs.scanCompleted = local->scanFinished();
    }
    if (const auto provider = context->dataProvider()) {
        const std::shared_ptr<const Music::DeviceData> data = provider->deviceData();
        inputs.watchPlaylists = playlistsOf(data);
        if (data) {
            inputs.unnamedWatchPlaylists = data->unnamed;
            inputs.storageInfo = data->storageInfo;
            inputs.unreadFolders = data->unread;
        }
    }
    if (const auto refresh = context->refreshManager())
        inputs.refreshPlaylists = playlistsOf(refresh->deviceData());
    if (const auto sync = context->syncManager()) {
        inputs.currentSyncOperation = sync->currentOperation();
        inputs.runningOperation = runningOperation(inputs.currentSyncOperation);
        inputs.uploadsLeftShort = sync->uploadsLeftShort();
    }
    if (const auto selection = context->playlistsSelection()) {
        inputs.selected = selection->selectedPlaylists();
        inputs.deselected = selection->deselectedPlaylists();
        inputs.untickedCopies = selection->untickedCopies();
    }
    return inputs;
}
