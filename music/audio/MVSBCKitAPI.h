#pragma once

#include "music/audio/MVSBCSettings.h"

#include <cstdint>
#include <memory>

class MemoryBuffer;

// A thin wrapper around the SBC encoder (libsbc). Each operation returns 0 or
// the encoder's error result (negative).
class MVSBCKitAPI {
public:
    // The most frames encode produces in one call.
    static constexpr int64_t kFramesPerEncode = 8;

    MVSBCKitAPI();
    ~MVSBCKitAPI();
    MVSBCKitAPI(const MVSBCKitAPI&) = delete;
    MVSBCKitAPI& operator=(const MVSBCKitAPI&) = delete;

    // Makes the encoder's state.
    int create();
    // Sets the encoder up for the settings.
    int configure(const MVSBCSettings& settings);
    // Makes the output table for kFramesPerEncode frames.
    int allocateMemoryTables();
    // The frame length and the PCM bytes per frame of the settings; always 0.
    int computeFrameSizes(const MVSBCSettings& settings);
    // Encodes the whole frames at the start of data, at most kFramesPerEncode:
    // consumed is the PCM used, output and outputSize the frames made (valid
    // until the next call). Fewer bytes than one frame encode nothing.
    int encode(const uint8_t* data, int64_t size, int64_t& consumed, const uint8_t*& output, int64_t& outputSize);
    // Releases the state and the table and clears the frame sizes.
    void reset();

    int64_t pcmBytesPerFrame() const { return pcmBytesPerFrame_; }
    int64_t frameLength() const { return frameLength_; }

private:
    // The encoder's state lives in this block.
    std::shared_ptr<MemoryBuffer> apiState_;
    std::shared_ptr<MemoryBuffer> outputBuffer_;
    int64_t pcmBytesPerFrame_ = 0;
    int64_t frameLength_ = 0;
};
