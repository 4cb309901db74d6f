/*
 * Hands out shared, read-only readings of configuration files, comparing the file's present
 * identity with the kept one before reading again.
 */
#include "settings/ConfigFileCache.h"

ConfigFileCache& ConfigFileCache::instance() {
    static ConfigFileCache cache;
    return cache;
}

std::shared_ptr<const ConfigFileReading> ConfigFileCache::reading(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A path seen for the first time gets a null entry here, which leads to a read.
    std::shared_ptr<const ConfigFileReading>& kept = readings_[path];
    ConfigFileIdentity current;
    if (kept && ConfigFileReader::identify(path, current) && current == kept->identity)
        return kept;
    std::shared_ptr<const ConfigFileReading> fresh = ConfigFileReader::read(path);
    const bool keep =
        fresh->state != ConfigFileReading::State::Failed && fresh->identified && !fresh->recentlyChanged;
    // Replacing the entry leaves earlier callers' readings alive, as they share ownership.
    kept = keep ? fresh : nullptr;
    return fresh;
}

void ConfigFileCache::forget(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = readings_.find(path);
    if (found != readings_.end())
        found->second.reset();
}
