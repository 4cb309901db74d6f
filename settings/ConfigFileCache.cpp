#include "settings/ConfigFileCache.h"

ConfigFileCache& ConfigFileCache::instance() {
    static ConfigFileCache cache;
    return cache;
}

std::shared_ptr<const ConfigFileReading> ConfigFileCache::reading(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    Entry& entry = entries_[path];
    ConfigFileIdentity current;
    if (entry.reading && ConfigFileReader::identify(path, current) && current == entry.reading->identity)
        return entry.reading;
    std::shared_ptr<const ConfigFileReading> fresh = ConfigFileReader::read(path);
    const bool keep =
        fresh->state != ConfigFileReading::State::Failed && fresh->identified && !fresh->recentlyChanged;
    entry.reading = keep ? fresh : nullptr;
    return fresh;
}

void ConfigFileCache::forget(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = entries_.find(path);
    if (found != entries_.end())
        found->second.reading.reset();
}

bool ConfigFileCache::noteOutcome(const std::string& path, const ConfigFileReading& reading) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string& logged = entries_[path].loggedFailure;
    if (reading.failure == logged)
        return false;
    logged = reading.failure;
    return !logged.empty();
}
