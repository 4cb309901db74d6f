/*
 * Keeps bytes in a nameless temporary file that lives as long as its descriptor. Reads and writes
 * carry their own offset, so they share no file position and may come in any order.
 */
#include "platform/ScratchFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<ScratchFile> ScratchFile::create(const std::string& folder) {
    std::string name = folder + "/scratch-XXXXXX";
    // mkostemp() writes the chosen name over the X's, so the unlink below removes the real file.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    ::unlink(name.c_str());
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<ScratchFile>(new ScratchFile(fd));
}

ScratchFile::~ScratchFile() {
    ::close(fd_);
}

bool ScratchFile::write(uint64_t offset, const char* bytes, size_t size) {
    while (size > 0) {
        // A write may take only part: if 4 of 10 bytes at offset 100 are written, the next round
        // writes 6 at 104.
        const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return true;
}

long ScratchFile::read(uint64_t offset, char* bytes, size_t size) {
    for (;;) {
        const ssize_t count = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
        // Only an interrupted read is repeated. A short count is handed on as it is, and 0 means
        // the end of the file.
        if (count >= 0 || errno != EINTR)
            return static_cast<long>(count);
    }
}

std::optional<uint64_t> ScratchFile::freeBytes() const {
    struct statvfs disk {};
    if (::fstatvfs(fd_, &disk) != 0)
        return std::nullopt;
    // What an unprivileged writer may still use: the blocks kept for the
    // administrator are no room of ours.
    return static_cast<uint64_t>(disk.f_bavail) * static_cast<uint64_t>(disk.f_frsize);
}

}  // namespace platform
