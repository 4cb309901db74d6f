/*
 * Implements the crash store's file operations with POSIX calls that report failure through their
 * return value, not by exceptions of their own. Moving falls back on copying and deleting, and
 * removing a folder recurses over its listing. Descriptors are opened close-on-exec and closed on
 * each return path.
 */
#include "diagnostics/CrashFileIOPosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "diagnostics/ListingOrder.h"
#include "platform/WriteAll.h"

namespace {

// readFile refuses files of this many bytes or more, before it allocates a buffer for them.
constexpr uint64_t kLargestReadableFile = 0xFFFFFFFFull;

bool isRealFolder(const std::string& path) {
    // lstat looks at the entry itself, so a symbolic link to a folder does not count as a folder.
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

}  // namespace

bool CrashFileIOPosix::listFolder(const std::string& folder, std::vector<std::string>* names) {
    return names && listFolderEntries(folder, *names);
}

bool CrashFileIOPosix::fileExists(const std::string& path) {
    struct stat facts {};
    // stat follows links, so a link whose target is gone counts as missing.
    return ::stat(path.c_str(), &facts) == 0;
}

bool CrashFileIOPosix::renameInFolder(const std::string& folder, const std::string& oldName,
                                      const std::string& newName) {
    return moveFile(joinPath(folder, oldName), joinPath(folder, newName));
}

// rename replaces an existing target file. In the fallback the source is deleted only after a
// complete copy, so a failed copy leaves the original in place.
bool CrashFileIOPosix::moveFile(const std::string& source, const std::string& target) {
    if (::rename(source.c_str(), target.c_str()) == 0)
        return true;
    // Another file system: copy, then remove the original.
    return errno == EXDEV && copyFile(source, target) && deleteFile(source);
}

bool CrashFileIOPosix::copyFile(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat facts {};
    // Checked on the open descriptor, so the answer concerns the very file that is read; folders
    // and devices are refused.
    if (::fstat(in, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(in);
        return false;
    }
    // O_NOFOLLOW makes the open fail when the target name is a symbolic link. The mode applies
    // only to a newly created file; an existing one is emptied and keeps its mode.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[16 * 1024];
    bool copied = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            copied = false;
        // At the end of the file got is 0 and copied stays true; after a read error the short
        // circuit keeps it false.
        if (got <= 0 || !(copied = platform::writeAll(out, buffer, static_cast<std::size_t>(got))))
            break;
    }
    ::close(in);
    // The close stands first so that it runs after a failed copy as well; a write error may
    // surface only here.
    return ::close(out) == 0 && copied;
}

bool CrashFileIOPosix::deleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool CrashFileIOPosix::removeFolder(const std::string& path) {
    // A link in place of the folder is not followed: its target stays.
    std::vector<std::string> names;
    if (!isRealFolder(path) || !listFolder(path, &names))
        return false;
    // Results for the children need no check: rmdir fails on a folder that still holds something,
    // and that becomes the result.
    for (const std::string& name : names) {
        const std::string child = joinPath(path, name);
        if (isRealFolder(child))
            removeFolder(child);
        else
            deleteFile(child);
    }
    return ::rmdir(path.c_str()) == 0;
}

bool CrashFileIOPosix::readFile(const std::string& path, std::string* data) {
    if (!data)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) ||
        static_cast<uint64_t>(facts.st_size) >= kLargestReadableFile) {
        ::close(fd);
        return false;
    }
    std::string bytes(static_cast<std::size_t>(facts.st_size), '\0');
    std::size_t done = 0;
    bool failed = false;
    // A read may return fewer bytes than asked for, so it is repeated until the size from fstat is
    // reached or the file ends early.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, &bytes[done], bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (failed)
        return false;
    // Shortens the buffer when the file shrank while it was read, so no zero bytes trail the
    // content.
    bytes.resize(done);
    *data = std::move(bytes);
    return true;
}

bool CrashFileIOPosix::writeFile(const std::string& path, const std::string& data) {
    // O_EXCL makes the call fail when the file already exists instead of overwriting it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written = platform::writeAll(fd, data.data(), data.size());
    return ::close(fd) == 0 && written;
}

bool CrashFileIOPosix::restrictToOwner(const std::string& path) {
    struct stat facts {};
    // chmod would follow a link and change its target, so links are refused first.
    if (::lstat(path.c_str(), &facts) != 0 || S_ISLNK(facts.st_mode))
        return false;
    return ::chmod(path.c_str(), S_ISDIR(facts.st_mode) ? 0700 : 0600) == 0;
}

bool CrashFileIOPosix::getFileTime(const std::string& path, boost::posix_time::ptime* time) {
    struct statx facts {};
    // A mask bit tells whether the birth time was filled in. Nanoseconds are cut to whole
    // microseconds: 1500999 becomes 1500.
    if (!time || ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &facts) != 0 ||
        S_ISDIR(facts.stx_mode))
        return false;
    // Not every file system keeps a birth time; the last change stands in.
    const statx_timestamp& stamp = (facts.stx_mask & STATX_BTIME) ? facts.stx_btime : facts.stx_mtime;
    *time = boost::posix_time::from_time_t(static_cast<time_t>(stamp.tv_sec)) +
            boost::posix_time::microseconds(stamp.tv_nsec / 1000);
    return true;
}

// Creates one level only; the parent folder must already exist.
bool CrashFileIOPosix::createFolder(const std::string& path) {
    if (isRealFolder(path))
        return true;
    if (::mkdir(path.c_str(), 0700) != 0)
        return errno == EEXIST;
    // The mode given to mkdir is narrowed by the process's umask, so it is set again exactly.
    return ::chmod(path.c_str(), 0700) == 0;
}

std::string CrashFileIOPosix::joinPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}
