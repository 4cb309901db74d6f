#include "music/library/MVArtworksProvider.h"

#include "music/library/MVEmbeddedPicture.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/library/WorkerGate.h"
#include "platform/ErrorText.h"
#include "toolkit/BlockOperation.h"
#include "toolkit/IStream.h"
#include "toolkit/LogRoute.h"
#include "toolkit/OperationQueue.h"
#include "toolkit/WinToolkit.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

const char* const kArtworksTag = "MVArtworksProvider";
const int kWorkerCount = 20;
const int kThumbnailSide = 100;
const int kPlaceholderWidth = 85;
const int kPlaceholderHeight = 84;

// The picture bytes as a stream, for the MD5 key.
class ByteStream : public MovaroWinToolkit::IStream {
public:
    explicit ByteStream(const std::string& bytes) : bytes_(bytes) {}

    bool seek(uint64_t offset) override {
        if (offset > bytes_.size())
            return false;
        position_ = static_cast<size_t>(offset);
        return true;
    }

    bool read(void* buffer, std::size_t size, std::size_t& bytesRead) override {
        bytesRead = std::min(size, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, bytesRead);
        position_ += bytesRead;
        return true;
    }

private:
    const std::string& bytes_;
    size_t position_ = 0;
};

// The encoded bytes of the file's front picture; false when there is none.
bool thumbnailBytes(const std::string& path, std::string& bytes) {
    int error = 0;
    switch (MVEmbeddedPicture::read(path, bytes, error)) {
    case MVEmbeddedPicture::Status::Found:
        return true;
    case MVEmbeddedPicture::Status::OpenFailed:
        logErrorFormat("[%s] CreateObjectFromURL: failed (error = %X) url=%s", kArtworksTag, static_cast<unsigned>(error),
                       path.c_str());
        return false;
    case MVEmbeddedPicture::Status::NoPicture:
        break;
    }
    return false;
}

// The local files the playlist's track views show, in order: those of the
// local playlist's entries that have a track. Read from the local playlist,
// so that a list of playlists needs no track views made.
template <class Visit>
void forEachTrackPath(const MVUniversalPlaylist& playlist, Visit visit) {
    const std::shared_ptr<const Music::LocalPlaylist>& local = playlist.mergedPlaylist()->local;
    if (!local)
        return;
    for (const Music::LocalPlaylist::ItemPtr& item : local->items) {
        if (item && item->track && !item->track->path.empty() && !visit(item->track->path))
            return;
    }
}

// The same files, each once.
std::vector<std::string> trackPaths(const MVUniversalPlaylist& playlist) {
    std::vector<std::string> paths;
    std::set<std::string> seen;
    forEachTrackPath(playlist, [&](const std::string& path) {
        if (seen.insert(path).second)
            paths.push_back(path);
        return true;
    });
    return paths;
}

QImage drawPlaceholder() {
    QImage image(kPlaceholderWidth, kPlaceholderHeight, QImage::Format_ARGB32);
    image.fill(QColor(0xD9, 0xD9, 0xD9));
    // A lighter inner square reads as an empty picture frame.
    const int inset = 12;
    for (int y = inset; y < kPlaceholderHeight - inset; ++y) {
        for (int x = inset; x < kPlaceholderWidth - inset; ++x)
            image.setPixel(x, y, qRgb(0xF2, 0xF2, 0xF2));
    }
    return image;
}

}  // namespace

MVArtworksProvider::MVArtworksProvider(MVLocalPlaylistsManager* manager)
    : manager_(manager), queue_(std::make_unique<OperationQueue>()), gate_(std::make_shared<Music::WorkerGate>()) {
    if (manager_)
        manager_->addListener(this);
    queue_->setWorkerCount(kWorkerCount);
    queue_->start();
}

MVArtworksProvider::~MVArtworksProvider() {
    if (manager_)
        manager_->removeListener(this);
    // The queue gives up on a busy worker after a short wait, so the loads
    // still running, which use the caches and call their completions, are
    // waited for here before anything goes.
    queue_->stop();
    gate_->close();
}

void MVArtworksProvider::scanStateChanged(MVLocalPlaylistsManager* manager, MVLocalPlaylistsManager::ScanState,
                                          MVLocalPlaylistsManager::ScanState to) {
    if (manager == manager_ && to == MVLocalPlaylistsManager::SearchingPlaylists)
        invalidate();
}

void MVArtworksProvider::invalidate() {
    std::lock_guard<std::mutex> lock(itemMutex_);
    ++generation_;
}

std::shared_ptr<MVArtworkInfo> MVArtworksProvider::artworkInfoForPlaylist(
    const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    if (!playlist)
        return nullptr;
    auto info = std::make_shared<MVArtworkInfo>(playlist);
    // A file met again gives what it gave the first time, so the lookup
    // needs no list of distinct files: the playlists page asks this for
    // every playlist at once.
    forEachTrackPath(*playlist, [&](const std::string& path) {
        bool stale = false;
        const auto item = cachedItem(path, stale);
        if (!item || stale)
            info->needsLoading = true;
        if (item)
            info->addImage(item->image);
        return !info->isFull();
    });
    return info;
}

void MVArtworksProvider::requestArtwork(const std::shared_ptr<MVUniversalPlaylist>& playlist,
                                        const Completion& completion) {
    if (!playlist || !completion)
        return;
    queue_->addOperation(BlockOperation::create(
        Music::WorkerGate::guard(gate_, [this, playlist, completion] { loadArtwork(playlist, completion); })));
}

CGdiPlusBitmap MVArtworksProvider::placeholderImage() {
    // Kept for the life of the process; callers get their own copies.
    static QImage placeholder = drawPlaceholder();
    static const CGdiPlusBitmap borrowed(&placeholder, true);
    return borrowed;
}

std::shared_ptr<MVArtworkCacheItem> MVArtworksProvider::cachedItem(const std::string& path, bool& stale) {
    std::lock_guard<std::mutex> lock(itemMutex_);
    const auto found = itemCache_.find(path);
    if (found == itemCache_.end())
        return nullptr;
    stale = found->second->generation != generation_;
    return found->second;
}

std::shared_ptr<MVArtworkCacheItem> MVArtworksProvider::storeItem(const std::string& path,
                                                                  const std::shared_ptr<MVArtworkImage>& image) {
    if (path.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(itemMutex_);
    auto item = std::make_shared<MVArtworkCacheItem>();
    item->image = image;
    item->generation = generation_;
    itemCache_[path] = item;
    return item;
}

void MVArtworksProvider::loadArtwork(const std::shared_ptr<MVUniversalPlaylist>& playlist,
                                     const Completion& completion) {
    auto info = std::make_shared<MVArtworkInfo>(playlist);
    for (const std::string& path : trackPaths(*playlist)) {
        // A provider going away waits for this load: it ends at the next track.
        if (gate_->isClosed())
            return;
        bool stale = false;
        auto item = cachedItem(path, stale);
        if (!item || stale)
            item = storeItem(path, decodeArtwork(path));
        info->addImage(item->image);
        if (info->isFull())
            break;
    }
    completion(info);
}

std::shared_ptr<MVArtworkImage> MVArtworksProvider::decodeArtwork(const std::string& path) {
    std::string bytes;
    if (!thumbnailBytes(path, bytes))
        return nullptr;
    ByteStream stream(bytes);
    const std::string key = MovaroWinToolkit::Md5OfStream(&stream);

    if (!key.empty()) {
        std::lock_guard<std::mutex> lock(imageMutex_);
        const auto& cached = imageCache_[key];
        if (cached)
            return cached;
    }

    QImage picture;
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
        logErrorFormat("[%s] Bitmap::FromStream: failed to create bitmap (error = %X) url=%s", kArtworksTag,
                       platform::lastError(), path.c_str());
        return nullptr;
    }
    const int w = picture.width();
    const int h = picture.height();
    if (w <= kThumbnailSide || h <= kThumbnailSide)
        return nullptr;

    // The scale is kept as a float on purpose: its rounding makes the longer
    // side come out as 99 for some sizes (640 x 480 gives 99 x 74), and the
    // pictures stay as they always were.
    const float scale = static_cast<float>(std::max(w, h)) / kThumbnailSide;
    const int targetWidth = static_cast<int>(static_cast<double>(w) / scale);
    const int targetHeight = static_cast<int>(static_cast<double>(h) / scale);
    QImage thumbnail = picture.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32);

    auto result = std::make_shared<MVArtworkImage>();
    result->image = CGdiPlusBitmap(new QImage(std::move(thumbnail)));
    result->key = key;
    if (!key.empty()) {
        std::lock_guard<std::mutex> lock(imageMutex_);
        imageCache_[key] = result;
    }
    return result;
}
