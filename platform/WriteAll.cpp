/*
 * Repeats write until the whole buffer has been taken.
 */
#include "platform/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

bool writeAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A write may take only part: 3 of 10 bytes leaves 7, starting at offset 3.
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace platform
