#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// Replaces a file's content all at once, as MoveFileEx with
// MOVEFILE_REPLACE_EXISTING does: the bytes go to a temporary file beside it,
// which is flushed to disk and renamed over the file. A reader sees the old
// content or the new one, never a mix; a failed write leaves the old file and
// no temporary file behind.
class AtomicFile {
public:
    static bool write(const std::string& path, const std::string& bytes, mode_t mode = 0600);
};

}  // namespace platform
