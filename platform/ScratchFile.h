#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A file of bytes that a program keeps on disk instead of in memory for a
// while. Its name is removed as soon as it is made, so that the file goes
// with its handle: when it is destroyed, and when the process ends however
// it ends, nothing is left behind in the folder.
class ScratchFile {
public:
    // A new empty file in the folder, which must exist; empty on failure.
    static std::unique_ptr<ScratchFile> create(const std::string& folder);
    ~ScratchFile();

    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Writes every byte at the offset; false when the disk refuses them.
    bool write(uint64_t offset, const char* bytes, size_t size);
    // Reads up to size bytes from the offset: the count read, -1 on failure.
    long read(uint64_t offset, char* bytes, size_t size);
    // The bytes still free to the program on the file's disk; empty when
    // the disk cannot tell.
    std::optional<uint64_t> freeBytes() const;

private:
    explicit ScratchFile(int fd) : fd_(fd) {}

    const int fd_;
};

}  // namespace platform
