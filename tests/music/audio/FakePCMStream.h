#pragma once

#include "music/audio/PCMInputStream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

// A PCM stream over bytes held in memory, with the faults the audio tests need.
class FakePCMStream : public Music::PCM::InputStream {
public:
    explicit FakePCMStream(std::string bytes = std::string()) : bytes_(std::move(bytes)) {}

    // The most bytes one read delivers (a decoded sample's size); 0 for no limit.
    size_t pieceSize = 0;
    bool opens = true;
    // The read (counted from 1) that fails; 0 for none.
    int failingRead = 0;
    // Reads never end: the bytes are delivered again and again.
    bool endless = false;
    Music::PCM::Format streamFormat{2, 44100};
    // Called at each read, before it is served.
    std::function<void()> onRead;

    int opened = 0;
    int closed = 0;
    int reads = 0;

    bool open() override {
        ++opened;
        offset_ = 0;
        delivered_ = 0;
        return opens;
    }
    void close() override { ++closed; }
    int read(char* buffer, int size) override {
        ++reads;
        if (onRead)
            onRead();
        if (failingRead != 0 && reads == failingRead)
            return -1;
        if (endless && offset_ == bytes_.size())
            offset_ = 0;
        size_t count = std::min<size_t>(static_cast<size_t>(std::max(size, 0)), bytes_.size() - offset_);
        if (pieceSize != 0)
            count = std::min(count, pieceSize);
        std::memcpy(buffer, bytes_.data() + offset_, count);
        offset_ += count;
        delivered_ += count;
        return static_cast<int>(count);
    }
    int position() override { return static_cast<int>(delivered_); }
    Music::PCM::Format format() override { return streamFormat; }
    int64_t length() override { return static_cast<int64_t>(bytes_.size()); }

private:
    std::string bytes_;
    size_t offset_ = 0;
    size_t delivered_ = 0;
};
