#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ScratchFile;
}

namespace Music {

class ScratchSpace;

// The bytes held for a reader, taken in the order they came: in memory up to
// a bound, and while more come than memory may hold, in a scratch file of a
// folder, within the room a scratch space shared with other buffers grants.
// What the file refuses (no room left, a disk near full, a failed write)
// stays in memory behind the file's bytes, so nothing is lost or reordered,
// and the buffer is full until its reader takes bytes: memory never holds
// more than its bound and two chunks. Its owner locks it.
class SpillingBuffer {
public:
    // Without a folder or a space it holds memory alone.
    SpillingBuffer(size_t memoryCapacity, std::string folder, std::shared_ptr<ScratchSpace> space);
    // Gives the file's room back.
    ~SpillingBuffer();

    SpillingBuffer(const SpillingBuffer&) = delete;
    SpillingBuffer& operator=(const SpillingBuffer&) = delete;

    // It holds what its bounds allow: no more bytes until some are taken.
    bool full() const;
    bool empty() const { return size_ == 0; }
    void push(std::vector<char> chunk);
    // Moves up to size of the oldest bytes into the buffer: the count, -1
    // when the file cannot be read back.
    long take(char* buffer, size_t size);
    // Forgets every byte and removes the file.
    void clear();

    size_t inMemory() const { return inMemory_; }
    // The bytes the file holds on disk, read or not: what it took of the
    // space.
    uint64_t onDisk() const { return charged_; }

private:
    uint64_t inFile() const { return fileWritten_ - fileRead_; }
    bool fileUsable() const;
    bool pushToFile(const std::vector<char>& chunk);
    // Closes the file, which frees its disk, and gives its room back.
    void dropFile();
    static size_t takeFrom(std::deque<std::vector<char>>& chunks, size_t& frontOffset, char* buffer, size_t size);

    const size_t memoryCapacity_;
    const std::string folder_;
    const std::shared_ptr<ScratchSpace> space_;

    // The oldest bytes, before the file's; the first chunk's first
    // headOffset_ bytes were taken.
    std::deque<std::vector<char>> head_;
    size_t headOffset_ = 0;
    std::unique_ptr<platform::ScratchFile> file_;
    bool fileFailed_ = false;
    // The file refused a chunk: it is not tried again until the reader
    // takes memory below its bound.
    bool refused_ = false;
    uint64_t fileRead_ = 0;
    uint64_t fileWritten_ = 0;
    uint64_t charged_ = 0;
    // The bytes after the file's, once it refused some; they move to the
    // head when the file has been read to its end.
    std::deque<std::vector<char>> tail_;
    size_t inMemory_ = 0;
    uint64_t size_ = 0;
};

}  // namespace Music
