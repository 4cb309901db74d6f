/*
 * Plays the music window's part against a context, in the order open, load, hand over.
 * openWindow() starts a full refresh and waits for it, loadView() gives the view of a finished
 * load, and handOver() passes that view's changes to the selection and then its lists to the sync
 * manager. A null view has to be caught by the caller, since handOver() takes a reference.
 */
#include "tests/music/context/MusicWindowSteps.h"

#include "music/context/MVMusicDeviceManager.h"
#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/device/MovaroMusicDevice.h"
#include "tests/support/TestSupport.h"

#include <string>

namespace contexttest {

bool openWindow(MVMusicContext& context, std::chrono::milliseconds timeout) {
    using State = Music::MovaroMusicDevice::State;
    context.refreshManager()->refresh(MVMusicRefreshManager::RefreshAll);
    const State connected{State::Connected, State::None};
    const auto manager = context.deviceManager();
    // The watch may be connected while the refresh still runs, hence the second wait. Each wait
    // has the whole timeout, so the call can take twice as long; a failed first wait skips the
    // second.
    return testsupport::waitFor(
               [&] {
                   return manager->connectionState() == connected.state &&
                          manager->connectionError() == connected.reason;
               },
               timeout) &&
           testsupport::waitFor([&] { return !context.refreshManager()->isRefreshing(); }, timeout);
}

std::shared_ptr<const MVAllPlaylistsInfo> loadView(MVAllPlaylistsLoader& loader, std::chrono::milliseconds timeout) {
    loader.load();
    if (!testsupport::waitFor([&] { return !loader.isLoading(); }, timeout))
        return nullptr;
    return loader.result();
}

void handOver(MVMusicContext& context, const MVAllPlaylistsInfo& view) {
    const auto selection = context.playlistsSelection();
    // Marked as automatic, to keep these changes apart from choices the user makes.
    for (const auto& playlist : view.playlistsToSelect())
        selection->select(playlist->identity(), MVPlaylistSelectionSourceAuto);
    for (const auto& playlist : view.playlistsToReset())
        selection->reset(playlist->identity(), MVPlaylistSelectionSourceAuto);
    for (const std::string& identity : view.identitiesToReset())
        selection->reset(identity, MVPlaylistSelectionSourceAuto);
    const MVAllPlaylistsInfo::SyncLists lists = view.syncLists();
    context.syncManager()->update(lists.playlistsToDelete, lists.playlistsToUpload);
}

}  // namespace contexttest
