#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "settings/ConfigFileReader.h"

// The process's last reading of each configuration file, so that a getter
// reads the file again only when it changed (another inode, size or time):
// the settings store makes a new TavrinoConfig for every key it reads.
//
// Callers hold the configuration mutex; the cache's own lock keeps its map
// whole between threads that hold that mutex under different runtime folders.
class ConfigFileCache {
public:
    static ConfigFileCache& instance();

    // The file's reading: the kept one while the file is unchanged, else a
    // new one. A reading that failed is never kept, as what failed (a
    // permission, a memory shortage) may be gone by the next call.
    std::shared_ptr<const ConfigFileReading> reading(const std::string& path);

    // Drops the kept reading after a change to the file.
    void forget(const std::string& path);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const ConfigFileReading>> readings_;
};
