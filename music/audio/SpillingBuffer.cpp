#include "music/audio/SpillingBuffer.h"

#include "music/audio/ScratchSpace.h"
#include "platform/ScratchFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Music {

SpillingBuffer::SpillingBuffer(size_t memoryCapacity, std::string folder, std::shared_ptr<ScratchSpace> space)
    : memoryCapacity_(std::max<size_t>(memoryCapacity, 1)), folder_(std::move(folder)), space_(std::move(space)) {}

SpillingBuffer::~SpillingBuffer() {
    dropFile();
}

bool SpillingBuffer::fileUsable() const {
    return !folder_.empty() && space_ && !fileFailed_;
}

bool SpillingBuffer::full() const {
    if (inMemory_ < memoryCapacity_)
        return false;
    // Bytes after the file's must wait for the file to be read, and a file
    // that refused bytes waits for the reader: whatever comes meanwhile
    // stays in memory.
    return refused_ || !tail_.empty() || !fileUsable() || !space_->hasRoom();
}

void SpillingBuffer::push(std::vector<char> chunk) {
    if (chunk.empty())
        return;
    const size_t count = chunk.size();
    size_ += count;
    // Memory takes bytes only while the file holds none: every byte in the
    // head then came before every byte in the file.
    if (inFile() == 0 && tail_.empty() && inMemory_ < memoryCapacity_) {
        inMemory_ += count;
        head_.push_back(std::move(chunk));
        return;
    }
    if (tail_.empty() && !refused_ && fileUsable()) {
        if (pushToFile(chunk))
            return;
        refused_ = true;
    }
    inMemory_ += count;
    (inFile() == 0 ? head_ : tail_).push_back(std::move(chunk));
}

bool SpillingBuffer::pushToFile(const std::vector<char>& chunk) {
    if (!file_)
        file_ = platform::ScratchFile::create(folder_);
    if (!file_) {
        fileFailed_ = true;
        return false;
    }
    if (!space_->take(chunk.size(), file_->freeBytes()))
        return false;
    // Taken before the write: a write that fails part-way may still hold
    // some of the disk until the file goes.
    charged_ += chunk.size();
    if (!file_->write(fileWritten_, chunk.data(), chunk.size())) {
        fileFailed_ = true;
        return false;
    }
    fileWritten_ += chunk.size();
    return true;
}

void SpillingBuffer::dropFile() {
    file_.reset();
    if (space_ && charged_ > 0)
        space_->giveBack(charged_);
    charged_ = 0;
    fileRead_ = 0;
    fileWritten_ = 0;
}

size_t SpillingBuffer::takeFrom(std::deque<std::vector<char>>& chunks, size_t& frontOffset, char* buffer,
                                size_t size) {
    size_t delivered = 0;
    while (delivered < size && !chunks.empty()) {
        const std::vector<char>& front = chunks.front();
        const size_t count = std::min(front.size() - frontOffset, size - delivered);
        std::memcpy(buffer + delivered, front.data() + frontOffset, count);
        delivered += count;
        frontOffset += count;
        if (frontOffset == front.size()) {
            chunks.pop_front();
            frontOffset = 0;
        }
    }
    return delivered;
}

long SpillingBuffer::take(char* buffer, size_t size) {
    size_t delivered = takeFrom(head_, headOffset_, buffer, size);
    inMemory_ -= delivered;
    if (delivered < size && inFile() > 0) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size - delivered, inFile()));
        const long count = file_->read(fileRead_, buffer + delivered, wanted);
        if (count <= 0) {
            size_ -= delivered;
            return delivered > 0 ? static_cast<long>(delivered) : -1;
        }
        fileRead_ += static_cast<uint64_t>(count);
        delivered += static_cast<size_t>(count);
        if (inFile() == 0) {
            // Read to its end: the file goes with its disk, a new one takes
            // the next spill, and what it refused comes next.
            dropFile();
            head_.swap(tail_);
        }
    }
    size_ -= delivered;
    if (inMemory_ < memoryCapacity_)
        refused_ = false;
    return static_cast<long>(delivered);
}

void SpillingBuffer::clear() {
    head_.clear();
    tail_.clear();
    headOffset_ = 0;
    dropFile();
    fileFailed_ = false;
    refused_ = false;
    inMemory_ = 0;
    size_ = 0;
}

}  // namespace Music
