/*
 * Reads a whole file with a size limit, tells file versions apart, follows links and moves a bad
 * file out of the way. Reading checks the path, opens it, and checks again on the descriptor
 * before any byte is taken; each failure becomes a sentence fragment for a message. The identity
 * taken on the way can later be compared with a fresh one from identify(). Setting a file aside
 * never replaces an earlier one, and putBack() undoes it by the way it was done.
 */
#include "platform/StoreFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/FileDescriptor.h"

namespace platform {
namespace {

// The coarsest clock of the file systems a home folder lives on (FAT keeps
// two seconds); Linux's own stamp files at the kernel's tick.
constexpr std::chrono::seconds TimestampGranularity(2);

// As many links as the kernel follows in one path before it answers ELOOP.
constexpr int MaxLinkHops = 40;
// Bounds the names keepAside() tries: ".corrupt", then ".corrupt.1" up to ".corrupt.999".
constexpr int MaxKeptFiles = 1000;

int64_t nanoseconds(const timespec& time) {
    // The seconds are widened first, so that the product is computed in 64 bits.
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = nanoseconds(info.st_mtim);
    // The change time moves even when a program sets the modification time back, so such an edit
    // still shows.
    identity.changedNs = nanoseconds(info.st_ctim);
    return identity;
}

// Why what is at the path is not read; empty when it is a file of an
// acceptable size.
std::string refusal(const struct stat& info, std::size_t maxSize, const std::string& kind) {
    // The particular kinds come before the general one, to give the clearer reason. A regular file
    // of exactly maxSize bytes passes.
    if (S_ISDIR(info.st_mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(info.st_mode))
        return "it is a named pipe, not a file";
    if (!S_ISREG(info.st_mode))
        return "it is no regular file";
    if (static_cast<unsigned long long>(info.st_size) > maxSize)
        return "it holds " + std::to_string(info.st_size) + " bytes, more than any " + kind + " (at most " +
               std::to_string(maxSize) + ")";
    return std::string();
}

// Reads at most limit + 1 bytes, so that a file grown past the limit since its
// size was taken shows it; false with errno on a read error.
bool readBounded(int fd, std::size_t expected, std::size_t limit, std::string& bytes) {
    bytes.clear();
    // The expected size only saves reallocations; the loop trusts what read() returns.
    bytes.reserve(std::min(expected, limit) + 1);
    char chunk[65536];
    // Goes on until the end of the file or until more than limit bytes are held. Whole chunks are
    // appended, so the caller must compare the size with its limit: with a limit of 100, a file of
    // 5000 bytes comes back whole.
    while (bytes.size() <= limit) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

void readInto(const std::string& path, std::size_t maxSize, const std::string& kind, StoreFileBytes& found) {
    using Outcome = StoreFileBytes::Outcome;
    const auto fail = [&found](const std::string& why) {
        found.outcome = Outcome::Failed;
        found.failure = why;
    };
    // Taken before the first look at the file, so that a change made during the read counts as
    // recent.
    const auto readAt = std::chrono::system_clock::now();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // stat() follows links, so a link whose target is gone also counts as missing. Every other
        // error is a failure, as the file may well exist.
        if (errno == ENOENT)
            found.outcome = Outcome::Missing;
        else
            fail(std::string("it cannot be reached: ") + std::strerror(errno));
        return;
    }
    std::string refused = refusal(info, maxSize, kind);
    if (!refused.empty())
        return fail(refused);
    // Without O_NONBLOCK a named pipe put in the file's place since the check
    // above would hold the open until a writer came.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return fail(std::string("it cannot be opened: ") + std::strerror(errno));
    // The path may name something else by now. From here on the descriptor is asked, so the
    // identity belongs to the very file whose bytes are read.
    if (::fstat(fd.get(), &info) != 0)
        return fail(std::string("it cannot be read: ") + std::strerror(errno));
    refused = refusal(info, maxSize, kind);
    if (!refused.empty())
        return fail(refused);
    // Set before the bytes are read, so a read that fails below still reports which file it was.
    found.identified = true;
    found.identity = identityOf(info);
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(found.identity.modifiedNs)));
    // A file changed this recently could change again without a new timestamp, so an equal
    // identity proves little. With two seconds, a change one second before the read is recent and
    // one three seconds before is not.
    found.recentlyChanged = modified > readAt - TimestampGranularity;
    if (!readBounded(fd.get(), static_cast<std::size_t>(info.st_size), maxSize, found.bytes))
        return fail(std::string("it cannot be read: ") + std::strerror(errno));
    if (found.bytes.size() > maxSize) {
        // No part of an oversized file is handed out.
        found.bytes.clear();
        return fail("it has grown past " + std::to_string(maxSize) + " bytes, more than any " + kind);
    }
    found.outcome = Outcome::Read;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs;
}

StoreFileBytes StoreFile::read(const std::string& path, std::size_t maxSize, const std::string& kind) {
    StoreFileBytes found;
    readInto(path, maxSize, kind, found);
    return found;
}

bool StoreFile::identify(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    // On failure the caller's identity is left untouched.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity = identityOf(info);
    return true;
}

std::string StoreFile::linkTarget(const std::string& path) {
    std::filesystem::path current = path;
    // Runs once more than the limit, so that after 40 links the 41st look can still find the file.
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat info {};
        // A path that does not exist is an answer too: it is where a write through a dangling link
        // would create the file.
        if (::lstat(current.c_str(), &info) != 0)
            return errno == ENOENT ? current.string() : std::string();
        if (!S_ISLNK(info.st_mode))
            return current.string();
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            errno = error.value();
            return std::string();
        }
        // A relative target counts from the link's own folder: "/a/link" to "../b" becomes
        // "/a/../b".
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    errno = ELOOP;
    return std::string();
}

StoreFile::Kept StoreFile::keepAside(const std::string& file) {
    for (int attempt = 0; attempt < MaxKeptFiles; ++attempt) {
        std::string candidate = file + ".corrupt";
        if (attempt > 0)
            candidate += "." + std::to_string(attempt);
        // link() refuses a name that is taken, where rename() would replace it, and the file also
        // stays under its own name.
        if (::link(file.c_str(), candidate.c_str()) == 0)
            return {candidate, true};
        if (errno == EEXIST)
            continue;
        // The link failed for another reason, as on a file system without hard links. The name is
        // checked by hand, because the rename below would overwrite an earlier kept file.
        struct stat taken {};
        if (::lstat(candidate.c_str(), &taken) == 0)
            continue;
        if (::rename(file.c_str(), candidate.c_str()) == 0)
            return {candidate, false};
        return {};
    }
    errno = EEXIST;
    return {};
}

void StoreFile::putBack(const Kept& kept, const std::string& file) {
    // After a link the file never left its own name, so only the extra name goes; after a rename
    // it has to be moved back.
    if (kept.linked)
        ::unlink(kept.path.c_str());
    else
        ::rename(kept.path.c_str(), file.c_str());
}

}  // namespace platform
