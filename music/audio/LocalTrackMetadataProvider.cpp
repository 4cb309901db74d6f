/*
 * Answers from the cache or loads under a lock of the path's own, while mutex_ guards just the two
 * maps. Threads that waited for that lock go round again and find the cached answer.
 */
#include "music/audio/LocalTrackMetadataProvider.h"

#include "toolkit/MVScopedRecursiveLock.h"

namespace Music {

std::optional<TrackMetadata> LocalTrackMetadataProvider::metadata(const std::string& path, const TrackReader* reader) {
    if (path.empty())
        return TrackMetadata();
    for (;;) {
        std::shared_ptr<std::recursive_mutex> creationLock;
        {
            MVScopedRecursiveLock lock(mutex_);
            auto cached = cache_.find(path);
            if (cached != cache_.end())
                return cached->second;
            std::shared_ptr<std::recursive_mutex>& slot = creationLocks_[path];
            if (!slot)
                slot = std::make_shared<std::recursive_mutex>();
            // The copy keeps the lock object alive for waiters after the loading thread erases the
            // map entry.
            creationLock = slot;
        }

        // Taken with mutex_ released, since the loading thread needs mutex_ to store its answer.
        std::unique_lock<std::recursive_mutex> loading(*creationLock);
        {
            MVScopedRecursiveLock lock(mutex_);
            auto found = creationLocks_.find(path);
            // Another thread loaded the path meanwhile and removed its lock.
            if (found == creationLocks_.end() || found->second != creationLock)
                continue;
        }

        std::optional<TrackMetadata> loaded = loadMetadata(path, reader);

        // Storing and erasing share one hold of mutex_: a thread looking in between would
        // otherwise meet a half-finished state.
        MVScopedRecursiveLock lock(mutex_);
        cache_[path] = loaded;
        auto found = creationLocks_.find(path);
        if (found != creationLocks_.end() && found->second == creationLock)
            creationLocks_.erase(found);
        return loaded;
    }
}

}  // namespace Music
