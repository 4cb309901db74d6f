#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// What the process's scratch files in the folder take on disk, read or not,
// as the files themselves say: their names are gone, their handles are not.
inline uint64_t scratchBytesOnDisk(const std::string& folder) {
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        struct stat facts {};
        if (!error && target.rfind(folder + "/", 0) == 0 && ::stat(entry.path().c_str(), &facts) == 0)
            bytes += static_cast<uint64_t>(facts.st_size);
    }
    return bytes;
}

}  // namespace testsupport
