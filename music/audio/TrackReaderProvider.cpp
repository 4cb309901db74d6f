/*
 * Hands out one cached reader per file path, created on the first request and again after an
 * invalidation. A request checks the cache under the mutex, then creates the reader under a lock
 * of that path alone. A generation number, raised by each invalidation, tells current entries from
 * stale ones.
 */
#include "music/audio/TrackReaderProvider.h"

#include "toolkit/MVScopedRecursiveLock.h"

namespace Music {

TrackReaderProvider::TrackReaderProvider() : stubReader_(std::make_shared<StubReader>()) {}

TrackReaderProvider::~TrackReaderProvider() = default;

std::shared_ptr<TrackReader> TrackReaderProvider::reader(const std::string& path) {
    if (path.empty() || !canRead(path))
        return stubReader_;
    for (;;) {
        std::shared_ptr<std::recursive_mutex> creationLock;
        {
            MVScopedRecursiveLock lock(mutex_);
            bool current = false;
            std::shared_ptr<TrackReader> cached = cachedReader(path, &current);
            if (current)
                return cached;
            std::shared_ptr<std::recursive_mutex>& slot = creationLocks_[path];
            if (!slot)
                slot = std::make_shared<std::recursive_mutex>();
            // This copy keeps the path's lock alive after its map entry is erased.
            creationLock = slot;
        }

        std::unique_lock<std::recursive_mutex> creating(*creationLock);
        int notedGeneration = 0;
        {
            MVScopedRecursiveLock lock(mutex_);
            auto found = creationLocks_.find(path);
            // Another thread created the reader meanwhile and removed its lock.
            if (found == creationLocks_.end() || found->second != creationLock)
                continue;
            notedGeneration = generation_;
        }

        // An invalidation during this call leaves the new reader stale: noted at 3 with the
        // generation now 4, it still goes to this caller, but the next request creates another.
        std::shared_ptr<TrackReader> created = createReader(path);
        // An empty result is cached as the stub, so creation is not tried again until the next
        // invalidation.
        if (!created)
            created = stubReader_;

        MVScopedRecursiveLock lock(mutex_);
        Entry& entry = readers_[path];
        if (entry.generation > notedGeneration)
            created = entry.reader;
        else
            entry = Entry{created, notedGeneration};
        // Erased in the same locked section that stores the reader, so a waiting thread that finds
        // the lock gone finds the reader cached.
        auto found = creationLocks_.find(path);
        if (found != creationLocks_.end() && found->second == creationLock)
            creationLocks_.erase(found);
        return created;
    }
}

std::shared_ptr<TrackReader> TrackReaderProvider::cachedReader(const std::string& path, bool* current) {
    if (path.empty() || !canRead(path)) {
        if (current)
            *current = true;
        return stubReader_;
    }
    MVScopedRecursiveLock lock(mutex_);
    auto found = readers_.find(path);
    std::shared_ptr<TrackReader> cached = found != readers_.end() ? found->second.reader : nullptr;
    if (current)
        *current = cached && found->second.generation >= generation_;
    return cached;
}

void TrackReaderProvider::invalidate() {
    MVScopedRecursiveLock lock(mutex_);
    ++generation_;
}

}  // namespace Music
