/*
 * Walks the given paths in order, turns each file with an audio extension into a track record and
 * hands it to the callback. Control runs from main() through search() to takeFile(), directly for
 * a file or by way of searchInFolder() for anything else; makeTrack() builds the record, and
 * addFoundTrack() and flush() deliver it. The pending list and the callback are shared state
 * behind mutex_, while the paths and the playlist id are const and read without it. Cancellation
 * is polled at each stage, so a cancelled run winds down without another delivery.
 */
#include "music/library/MVSearchTracksOperation.h"

#include "music/library/FolderWalk.h"

#include "toolkit/LogRoute.h"
#include "toolkit/MVMusicUtils.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/PathHelper.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

const char kSearchTracksTag[] = "MVSearchTracksOperation";

const std::set<std::string>& audioExtensions() {
    static const std::set<std::string> extensions{"mp3", "wma", "wav", "m4a", "mp2", "aac", "ac3"};
    return extensions;
}

bool hasExtension(const std::string& path, const std::set<std::string>& extensions) {
    std::string extension = MovaroWinToolkit::PathHelper::GetExtension(path);
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes. Lowering lets "MP3" match the set's "mp3".
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extensions.count(extension) != 0;
}

}  // namespace

std::shared_ptr<MVSearchTracksOperation> MVSearchTracksOperation::create(const std::string& playlistId,
                                                                         const std::vector<std::string>& paths) {
    // The constructor is protected, so std::make_shared could not reach it. The shared_ptr made
    // here is also what shared_from_this() in flush() relies on.
    return std::shared_ptr<MVSearchTracksOperation>(new MVSearchTracksOperation(playlistId, paths));
}

MVSearchTracksOperation::MVSearchTracksOperation(const std::string& playlistId, const std::vector<std::string>& paths)
    : paths_(paths), playlistId_(playlistId) {}

MVSearchTracksOperation::~MVSearchTracksOperation() = default;

std::set<std::string> MVSearchTracksOperation::supportedExtensions() {
    return audioExtensions();
}

void MVSearchTracksOperation::setTracksFoundCallback(const TracksFoundCallback& callback) {
    MVScopedRecursiveLock lock(mutex_);
    tracksFoundCallback_ = callback;
}

std::string MVSearchTracksOperation::playlistId() const {
    return playlistId_;
}

void MVSearchTracksOperation::main() {
    {
        MVScopedRecursiveLock lock(mutex_);
        foundTracks_.clear();
    }
    search();
    // Delivers what is still pending, for instance tracks found while no callback was set. After a
    // cancel this does nothing and the list is cleared below.
    flush();
    // The callback must not outlive the run: it may hold its receiver.
    TracksFoundCallback released;
    {
        MVScopedRecursiveLock lock(mutex_);
        foundTracks_.clear();
        // The swap moves the callback into a local declared outside the locked block, so whatever
        // it holds is destroyed after mutex_ is released.
        released.swap(tracksFoundCallback_);
    }
}

void MVSearchTracksOperation::search() {
    logInfoFormat("[%s] search", kSearchTracksTag);
    const std::set<std::string> extensions = supportedExtensions();
    for (const std::string& path : paths_) {
        // Leaves the loop rather than the method, so that the closing log line is still written.
        if (isCancelled())
            break;
        logInfoFormat("[%s] Item path '%s'", kSearchTracksTag, path.c_str());
        if (MVMusicUtils::isFile(path))
            takeFile(path, extensions);
        else
            searchInFolder(path);
    }
    logInfoFormat(isCancelled() ? "[%s] cancelled" : "[%s] completed", kSearchTracksTag);
}

void MVSearchTracksOperation::searchInFolder(const std::string& folder) {
    logInfoFormat("[%s] Searching tracks in folder '%s'", kSearchTracksTag, folder.c_str());
    const std::set<std::string> extensions = supportedExtensions();
    // The list is complete before its first file is handled; the isFile() test below catches
    // entries that have vanished since the walk.
    for (const std::string& path : listFiles(folder)) {
        if (isCancelled())
            return;
        logInfoFormat("[%s] Found item '%s'", kSearchTracksTag, path.c_str());
        if (MVMusicUtils::isFile(path))
            takeFile(path, extensions);
        else
            logWarningFormat("[%s] Item path is not valid '%s'", kSearchTracksTag, path.c_str());
    }
}

void MVSearchTracksOperation::takeFile(const std::string& path, const std::set<std::string>& extensions) {
    if (hasExtension(path, extensions))
        addFoundTrack(makeTrack(path));
    else
        logWarningFormat("[%s] Extension is not supported of item at path '%s'", kSearchTracksTag, path.c_str());
}

Music::LocalTrackInfo MVSearchTracksOperation::makeTrack(const std::string& path) const {
    Music::LocalTrackInfo track;
    // A cancel yields a record with an empty path, which addFoundTrack() drops.
    if (path.empty() || isCancelled())
        return track;
    track.path = path;
    track.metadata.title =
        MovaroWinToolkit::PathHelper::RemoveExtension(MovaroWinToolkit::PathHelper::StripPath(path));
    return track;
}

void MVSearchTracksOperation::addFoundTrack(const Music::LocalTrackInfo& track) {
    if (track.path.empty() || isCancelled())
        return;
    bool deliverNow = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        foundTracks_.push_back(track);
        // Only the step from empty to one track triggers a delivery. With a callback set, each
        // flush empties the list, so every track goes out alone; without one the list grows to 2,
        // 3 and so on, and waits for the flush in main().
        deliverNow = foundTracks_.size() == 1 && tracksFoundCallback_;
    }
    if (deliverNow)
        flush();
}

void MVSearchTracksOperation::flush() {
    if (isCancelled())
        return;
    std::vector<Music::LocalTrackInfo> tracks;
    TracksFoundCallback callback;
    {
        MVScopedRecursiveLock lock(mutex_);
        tracks.swap(foundTracks_);
        callback = tracksFoundCallback_;
    }
    if (tracks.empty() || !callback)
        return;
    // Called on copies and without the lock, so a slow receiver does not block other threads that
    // need mutex_.
    callback(shared_from_this(), tracks);
}

std::vector<std::string> MVSearchTracksOperation::listFiles(const std::string& folder) {
    return Music::listFilesBelow(folder, [this] { return isCancelled(); });
}
