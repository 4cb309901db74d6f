/*
 * Turns a hive's file into a parsed reading and keeps the last one per path, shared as const with
 * callers. A lookup compares the file's present identity with the kept one and reads the contents
 * again only when they differ. The mutex guards the map alone, not the file access.
 */
#include "platform/RegistryCache.h"

#include <utility>

namespace platform {

std::shared_ptr<const RegistryReading> RegistryReading::read(const std::string& path) {
    using State = RegistryReading::State;
    auto reading = std::make_shared<RegistryReading>();
    StoreFileBytes found = StoreFile::read(path, MaxFileSize, "registry hive");
    reading->identified = found.identified;
    reading->identity = found.identity;
    reading->recentlyChanged = found.recentlyChanged;
    if (found.outcome == StoreFileBytes::Outcome::Failed) {
        reading->state = State::Failed;
        reading->failure = found.failure;
        return reading;
    }
    // Keeps the default state Missing, so an empty file reads like an absent one.
    if (found.outcome == StoreFileBytes::Outcome::Missing || found.bytes.empty())
        return reading;
    RegistryParse parsed = RegistryFormat::parse(found.bytes);
    reading->contents = std::move(parsed.contents);
    reading->state = parsed.damage.empty() ? State::Loaded : State::Damaged;
    reading->failure = std::move(parsed.damage);
    return reading;
}

RegistryCache& RegistryCache::instance() {
    static RegistryCache cache;
    return cache;
}

std::shared_ptr<const RegistryReading> RegistryCache::reading(const std::string& path) {
    std::unique_lock<std::mutex> guard(mutex_);
    // A path not met before gets a null entry here, which counts as nothing kept.
    std::shared_ptr<const RegistryReading> kept = readings_[path];
    guard.unlock();
    FileIdentity current;
    if (kept && StoreFile::identify(path, current) && current == kept->identity)
        return kept;
    // Read without the lock: another thread's reading of the same file may
    // be made at the same time, and either may be kept.
    std::shared_ptr<const RegistryReading> fresh = RegistryReading::read(path);
    // A file changed moments ago may change again with the same identity, so its reading serves
    // this call only.
    const bool keep =
        fresh->state != RegistryReading::State::Failed && fresh->identified && !fresh->recentlyChanged;
    guard.lock();
    // Null drops the older reading, so the next call goes to the disk.
    readings_[path] = keep ? fresh : nullptr;
    return fresh;
}

void RegistryCache::keep(const std::string& path, std::shared_ptr<const RegistryReading> reading) {
    std::lock_guard<std::mutex> guard(mutex_);
    readings_[path] = std::move(reading);
}

}  // namespace platform
