#pragma once

#include "music/library/CGdiPlusBitmap.h"
#include "music/library/MVArtworkInfo.h"
#include "music/library/MVLocalPlaylistsManager.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class MVUniversalPlaylist;
class OperationQueue;

namespace Music {
class WorkerGate;
}

// A file's cached picture: image is empty when the file has no usable picture.
struct MVArtworkCacheItem {
    std::shared_ptr<MVArtworkImage> image;
    int generation = 0;
};

// Supplies the playlist list with up to four distinct album pictures per
// playlist. Lookups read the caches only; loading runs on the provider's own
// workers. Pictures are cached by file path and, decoded, by the MD5 of their
// encoded bytes, so the tracks of one album share one image. A new scan of
// the local playlists makes every cached path stale.
class MVArtworksProvider : public MVLocalPlaylistsManagerListener {
public:
    using Completion = std::function<void(const std::shared_ptr<MVArtworkInfo>&)>;

    // Listens to the manager, when one is given, until it is destroyed.
    explicit MVArtworksProvider(MVLocalPlaylistsManager* manager = nullptr);
    // Waits for the loads running on its workers.
    ~MVArtworksProvider() override;
    MVArtworksProvider(const MVArtworksProvider&) = delete;
    MVArtworksProvider& operator=(const MVArtworksProvider&) = delete;

    // Makes every cached path stale; stale items stay usable until replaced.
    void invalidate();

    // A snapshot from the caches alone; needsLoading tells whether a load is
    // due. Nothing for an empty playlist.
    std::shared_ptr<MVArtworkInfo> artworkInfoForPlaylist(const std::shared_ptr<MVUniversalPlaylist>& playlist);
    // Loads the playlist's pictures on a worker and hands the info to the
    // completion on that worker. Nothing happens for an empty playlist or an
    // empty completion.
    void requestArtwork(const std::shared_ptr<MVUniversalPlaylist>& playlist, const Completion& completion);

    // A copy of the 85 x 84 placeholder picture.
    static CGdiPlusBitmap placeholderImage();

    void scanStateChanged(MVLocalPlaylistsManager* manager, MVLocalPlaylistsManager::ScanState from,
                          MVLocalPlaylistsManager::ScanState to) override;

private:
    std::shared_ptr<MVArtworkCacheItem> cachedItem(const std::string& path, bool& stale);
    std::shared_ptr<MVArtworkCacheItem> storeItem(const std::string& path, const std::shared_ptr<MVArtworkImage>& image);
    void loadArtwork(const std::shared_ptr<MVUniversalPlaylist>& playlist, const Completion& completion);
    std::shared_ptr<MVArtworkImage> decodeArtwork(const std::string& path);

    MVLocalPlaylistsManager* const manager_;
    int generation_ = 0;
    std::unique_ptr<OperationQueue> queue_;
    const std::shared_ptr<Music::WorkerGate> gate_;
    std::map<std::string, std::shared_ptr<MVArtworkCacheItem>> itemCache_;
    std::map<std::string, std::shared_ptr<MVArtworkImage>> imageCache_;
    std::mutex itemMutex_;
    std::mutex imageMutex_;
};
