#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/RegistryFormat.h"
#include "platform/StoreFile.h"

namespace platform {

// One reading of a hive's file.
struct RegistryReading {
    enum class State {
        // No file, or an empty one.
        Missing,
        Loaded,
        // Read for what it holds (see RegistryParse::damage): a change keeps
        // the file beside the new one.
        Damaged,
        // The file could not be read (no permission, no file in its place, too
        // large, a read error): nothing is known of its content.
        Failed,
    };

    State state = State::Missing;
    // Why it is Damaged or Failed.
    std::string failure;
    RegistryContents contents;
    // Known when the file was there.
    bool identified = false;
    FileIdentity identity;
    // See StoreFileBytes::recentlyChanged.
    bool recentlyChanged = false;

    // Reads the hive's file from disk.
    static std::shared_ptr<const RegistryReading> read(const std::string& path);

    // A hive holds some dozens of settings and a selection of playlists: a
    // few kilobytes. A file a thousand times that size is none of the
    // program's, and reading it would cost seconds at every call; it is left
    // as it is, and no change makes a hive larger.
    static constexpr std::size_t MaxFileSize = 4 * 1024 * 1024;
};

// The process's last reading of each hive, so that a call reads the file
// again only when it changed (another inode, size or time).
class RegistryCache {
public:
    static RegistryCache& instance();

    // The kept reading while the file is unchanged, else a new one. A reading
    // that failed, or of a file changed moments before, is not kept.
    std::shared_ptr<const RegistryReading> reading(const std::string& path);

    // Keeps the reading of what this process has just written.
    void keep(const std::string& path, std::shared_ptr<const RegistryReading> reading);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const RegistryReading>> readings_;
};

}  // namespace platform
