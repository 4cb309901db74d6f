/*
 * Runs a subclass's search and passes what it accepts to a callback. Accepted records go into a
 * buffer, which is flushed at once when a callback is set and once more after the search. The
 * mutex guards the buffer, the callback and the identities, but is released before the callback is
 * called, so the receiver can take its own locks.
 */
#include "music/library/MVSearchLocalPlaylistsOperation.h"

#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/PathHelper.h"

#include <algorithm>
#include <cctype>
#include <utility>

MVSearchLocalPlaylistsOperation::MVSearchLocalPlaylistsOperation() = default;

void MVSearchLocalPlaylistsOperation::setPlaylistsFoundCallback(const PlaylistsFoundCallback& callback) {
    MVScopedRecursiveLock lock(mutex_);
    playlistsFoundCallback_ = callback;
}

std::set<std::string> MVSearchLocalPlaylistsOperation::foundIdentities() const {
    MVScopedRecursiveLock lock(mutex_);
    return foundIdentities_;
}

void MVSearchLocalPlaylistsOperation::main() {
    {
        MVScopedRecursiveLock lock(mutex_);
        foundPlaylists_.clear();
    }
    search();
    // Records that came in while no callback was set are still buffered; a callback set since then
    // gets them here in one batch.
    flush();
    // The callback must not outlive the run: it may hold its receiver.
    PlaylistsFoundCallback released;
    {
        MVScopedRecursiveLock lock(mutex_);
        foundPlaylists_.clear();
        // Swapped out instead of cleared here, so that the callback and what it holds are
        // destroyed after the lock is released.
        released.swap(playlistsFoundCallback_);
    }
}

void MVSearchLocalPlaylistsOperation::addFoundPlaylist(Music::LocalPlaylistInfo playlist) {
    const Music::PlaylistIdentity& identity = playlist.description.identity;
    if (identity.sourceDevice.empty() || (identity.sourceId.empty() && identity.sourceLocation.empty()) ||
        isCancelled())
        return;
    bool deliverNow = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        foundIdentities_.insert(identity.text);
        foundPlaylists_.push_back(std::move(playlist));
        deliverNow = foundPlaylists_.size() == 1 && playlistsFoundCallback_;
    }
    if (deliverNow)
        flush();
}

void MVSearchLocalPlaylistsOperation::flush() {
    if (isCancelled())
        return;
    std::vector<Music::LocalPlaylistInfo> playlists;
    PlaylistsFoundCallback callback;
    {
        MVScopedRecursiveLock lock(mutex_);
        // Emptying the buffer under the lock keeps a record from being delivered twice. Without a
        // callback the records taken here are dropped.
        playlists.swap(foundPlaylists_);
        callback = playlistsFoundCallback_;
    }
    if (playlists.empty() || !callback)
        return;
    callback(shared_from_this(), std::move(playlists));
}

bool MVSearchLocalPlaylistsOperation::hasExtension(const std::string& path, const std::set<std::string>& extensions) {
    // Most files of a music folder are tracks: a path that does not even end
    // in one of the extensions is turned away before the full rule runs.
    const bool endsInOne = std::any_of(extensions.begin(), extensions.end(), [&path](const std::string& candidate) {
        // For "m3u" the path must have at least four characters with a dot before the last three.
        if (path.size() <= candidate.size() || path[path.size() - candidate.size() - 1] != '.')
            return false;
        return std::equal(candidate.begin(), candidate.end(), path.end() - candidate.size(), [](char a, char b) {
            // Only the path's character is lower-cased, so the set must hold lower-case
            // extensions.
            return a == std::tolower(static_cast<unsigned char>(b));
        });
    });
    if (!endsInOne)
        return false;
    std::string extension = MovaroWinToolkit::PathHelper::GetExtension(path);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extensions.count(extension) != 0;
}
