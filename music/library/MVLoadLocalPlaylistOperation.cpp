/*
 * Builds the loaded form of one playlist and keeps the map helpers with which a manager registers
 * playlists and ends loads. The run stores its outcome with setResult(), and the owner fetches it
 * through result() once the operation completes. Callback, stop flag and outcome are shared
 * between threads under the operation's mutex, while the inputs are const and read without it.
 */
#include "music/library/MVLoadLocalPlaylistOperation.h"

#include "music/library/LocalPlaylistLoader.h"
#include "toolkit/MVScopedRecursiveLock.h"

#include <utility>

std::shared_ptr<MVLoadLocalPlaylistOperation> MVLoadLocalPlaylistOperation::create(
    Music::LocalPlaylistInfo info, const std::shared_ptr<const Music::LocalPlaylist>& previous,
    const std::shared_ptr<Music::LocalTrackMetadataProvider>& metadataProvider,
    const std::shared_ptr<Music::TrackReaderProvider>& readerProvider,
    const std::shared_ptr<Music::LocalTrackTable>& trackTable) {
    // The constructor is private, so std::make_shared could not reach it. The object has to live
    // in a shared_ptr because reportProgress() calls shared_from_this().
    return std::shared_ptr<MVLoadLocalPlaylistOperation>(
        new MVLoadLocalPlaylistOperation(std::move(info), previous, metadataProvider, readerProvider, trackTable));
}

MVLoadLocalPlaylistOperation::MVLoadLocalPlaylistOperation(
    Music::LocalPlaylistInfo info, const std::shared_ptr<const Music::LocalPlaylist>& previous,
    const std::shared_ptr<Music::LocalTrackMetadataProvider>& metadataProvider,
    const std::shared_ptr<Music::TrackReaderProvider>& readerProvider,
    const std::shared_ptr<Music::LocalTrackTable>& trackTable)
    : playlistInfo(std::move(info)),
      previousPlaylist(previous),
      metadataProvider(metadataProvider),
      readerProvider(readerProvider),
      trackTable(trackTable) {}

MVLoadLocalPlaylistOperation::~MVLoadLocalPlaylistOperation() = default;

void MVLoadLocalPlaylistOperation::setProgressCallback(const ProgressCallback& callback) {
    MVScopedRecursiveLock lock(mutex);
    progressCallback = callback;
}

std::string MVLoadLocalPlaylistOperation::identity() const {
    return playlistInfo.description.identity.text;
}

std::shared_ptr<const Music::LocalPlaylist> MVLoadLocalPlaylistOperation::result() const {
    MVScopedRecursiveLock lock(mutex);
    return result_;
}

void MVLoadLocalPlaylistOperation::setContinueLoading(int value) {
    MVScopedRecursiveLock lock(mutex);
    continueLoading = value;
}

void MVLoadLocalPlaylistOperation::cancel() {
    {
        MVScopedRecursiveLock lock(mutex);
        continueLoading = 0;
        progressCallback = nullptr;
    }
    Operation::cancel();
}

void MVLoadLocalPlaylistOperation::main() {
    Music::LocalPlaylistLoader loader(metadataProvider, readerProvider, trackTable);
    std::shared_ptr<const Music::LocalPlaylist> previous = previousPlaylist;
    if (!previous) {
        // Only a playlist without a previous version gets an interim result; otherwise the
        // previous one goes straight into the full load.
        Music::LocalPlaylistLoader::QuickLoadResult quick = loader.quickLoad(playlistInfo);
        if (!quick.needsFullLoad) {
            setResult(quick.playlist);
            return;
        }
        reportProgress(quick.playlist);
        previous = quick.playlist;
    }
    // The flag is read afresh at each call, so a stop set from another thread takes effect at the
    // next check. A stopped load still passes its playlist to setResult().
    auto check = [this]() {
        MVScopedRecursiveLock lock(mutex);
        return continueLoading == 1 ? MV::CancellationResult::Continue : MV::CancellationResult::Cancel;
    };
    setResult(loader.load(previous, playlistInfo, check));
}

void MVLoadLocalPlaylistOperation::reportProgress(const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
    ProgressCallback callback;
    {
        MVScopedRecursiveLock lock(mutex);
        // The callback is copied and then called without the mutex: it takes the manager's lock,
        // and the manager calls result() while holding that lock, so holding both here could
        // deadlock.
        callback = progressCallback;
    }
    if (callback)
        callback(shared_from_this(), playlist);
}

void MVLoadLocalPlaylistOperation::setResult(const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
    MVScopedRecursiveLock lock(mutex);
    result_ = playlist;
}

namespace Music {

bool setPlaylist(LocalPlaylistMap& map, const std::shared_ptr<const LocalPlaylist>& playlist) {
    if (!playlist)
        return false;
    std::shared_ptr<const LocalPlaylist>& slot = map[playlist->description.identity.text];
    // Compares the object, not its content: a rebuilt playlist with equal tracks counts as a
    // change. For a new identity the slot starts out null and never equals the playlist.
    if (slot == playlist)
        return false;
    slot = playlist;
    return true;
}

bool removePlaylist(LocalPlaylistMap& map, const std::string& identity) {
    return map.erase(identity) > 0;
}

void stopLoads(LoadOperationMap& loads, const LocalPlaylistMap& playlists) {
    for (auto entry = loads.begin(); entry != loads.end();) {
        auto playlist = playlists.find(entry->first);
        // With A complete in the map, B incomplete and C missing, the loads of A and C are
        // cancelled and erased, while B's stays registered until it completes.
        if (playlist == playlists.end() || playlist->second->complete) {
            entry->second->cancel();
            entry = loads.erase(entry);
        } else {
            entry->second->setContinueLoading(0);
            ++entry;
        }
    }
}

void abandonLoads(LoadOperationMap& loads) {
    for (const auto& entry : loads) {
        entry.second->setProgressCallback(nullptr);
        entry.second->cancel();
    }
    loads.clear();
}

}  // namespace Music
