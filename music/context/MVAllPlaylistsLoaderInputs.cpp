#include "music/context/MVAllPlaylistsLoaderInputs.h"

#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicDataProvider.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/sync/DeviceData.h"
#include "toolkit/MVMusicUtils.h"

namespace {

// The watch's playlists of the data, sharing the data's lifetime.
std::shared_ptr<const MVAllPlaylistsLoaderOperation::WatchPlaylistMap> playlistsOf(
    const std::shared_ptr<const Music::DeviceData>& data) {
    if (!data)
        return nullptr;
    return std::shared_ptr<const MVAllPlaylistsLoaderOperation::WatchPlaylistMap>(data, &data->playlists);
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
        if (data)
            inputs.storageInfo = data->storageInfo;
    }
    if (const auto refresh = context->refreshManager())
        inputs.refreshPlaylists = playlistsOf(refresh->deviceData());
    if (const auto selection = context->playlistsSelection()) {
        inputs.selected = selection->selectedPlaylists();
        inputs.deselected = selection->deselectedPlaylists();
    }
    return inputs;
}
