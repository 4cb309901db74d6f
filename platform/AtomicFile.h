#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// Replaces a file's content all at once, as MoveFileEx with
// MOVEFILE_REPLACE_EXISTING does: the bytes go to a temporary file beside it,
// which is flushed to disk and renamed over the file. A reader sees the old
// content or the new one, never a mix; a failed write leaves the old file and
// no temporary file behind. A process that ends in the middle of a write
// leaves its temporary file, which removeLeftovers removes later.
class AtomicFile {
public:
    // When given, opened says whether the temporary file could be made: a
    // failure before that is the folder's, after it the write's.
    static bool write(const std::string& path, const std::string& bytes, mode_t mode = 0600,
                      bool* opened = nullptr);

    // Removes the temporary files that writes of the path left beside it and
    // that no write can still be using (unchanged for longer than a write
    // takes); the number removed.
    static int removeLeftovers(const std::string& path);
};

}  // namespace platform
