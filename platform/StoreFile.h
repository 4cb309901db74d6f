#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What a stored file was when it was read: a file replaced (a new inode),
// rewritten (size or modification time) or given other permissions (change
// time) is another file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The bytes of a store's file as found on disk.
struct StoreFileBytes {
    enum class Outcome {
        // No file at the path.
        Missing,
        Read,
        // Something is there that cannot be read (no permission, a folder or a
        // named pipe in its place, larger than the bound, a read error):
        // nothing is known of its content.
        Failed,
    };

    Outcome outcome = Outcome::Missing;
    std::string bytes;
    // Why it Failed.
    std::string failure;
    // Known when a file was opened.
    bool identified = false;
    FileIdentity identity;
    // The file was changed shortly before it was read: a change in the same
    // tick of the file system's clock would keep its size and times, so this
    // reading must not stand for the file later.
    bool recentlyChanged = false;
};

// What the stores of small settings files (the configuration file, the user
// store, the registry hives) share: a read that tells a missing file from
// one that cannot be read, the identity that tells a changed file, and the
// keeping aside of a damaged file before a save replaces it.
class StoreFile {
public:
    // Reads at most maxSize bytes; a larger file Fails with a reason that
    // calls it more than any "<kind>".
    static StoreFileBytes read(const std::string& path, std::size_t maxSize, const std::string& kind);

    // The identity of what is at the path now; false when nothing or no
    // regular file is there.
    static bool identify(const std::string& path, FileIdentity& identity);

    // The file the path names after following its symbolic links; a link
    // whose target does not exist yet names that target. Empty, with errno,
    // when the links cannot be followed.
    static std::string linkTarget(const std::string& path);

    struct Kept {
        // Empty when the file was not kept.
        std::string path;
        // A second name of the file, which the save leaves in place; else the
        // file itself was moved.
        bool linked = false;
    };

    // Keeps the file beside itself as "<name>.corrupt", then ".corrupt.1" and
    // on, never over an older one: a second name where the file system has
    // hard links, else the file moved. An empty path, with errno, when
    // neither works.
    static Kept keepAside(const std::string& file);

    // Undoes keepAside after a save that failed.
    static void putBack(const Kept& kept, const std::string& file);
};

}  // namespace platform
