#include "platform/AtomicFile.h"

#include "platform/WriteAll.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The temporary file's name: the file's with this suffix, whose X's mkostemp
// replaces by letters and digits. The word keeps other files that merely
// end in six letters (a user's ".backup") out of the sweep.
constexpr const char* TemporaryMark = ".tmp-";
constexpr const char* RandomPattern = "XXXXXX";
constexpr std::size_t RandomLength = 6;

// A write takes milliseconds; a temporary file left alone this long belongs
// to a write that ended with its process.
constexpr std::chrono::minutes Abandoned(10);

bool isRandomPart(const std::string& text) {
    if (text.size() != RandomLength)
        return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

}  // namespace

bool AtomicFile::write(const std::string& path, const std::string& bytes, mode_t mode, bool* opened) {
    std::string pattern = path + TemporaryMark + RandomPattern;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (opened)
        *opened = fd >= 0;
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(name.data(), path.c_str()) == 0)
        return true;
    int error = errno;
    ::unlink(name.data());
    errno = error;
    return false;
}

int AtomicFile::removeLeftovers(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + TemporaryMark;
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), &::closedir);
    if (!entries)
        return 0;
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !isRandomPart(name.substr(prefix.size())))
            continue;
        const std::string leftover = folder + name;
        struct stat info {};
        if (::lstat(leftover.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const auto changed = std::chrono::system_clock::from_time_t(info.st_mtime);
        if (now - changed > Abandoned && ::unlink(leftover.c_str()) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace platform
