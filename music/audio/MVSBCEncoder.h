#pragma once

#include "music/audio/MVSBCSettings.h"

#include <cstdint>
#include <memory>
#include <vector>

class MVSBCKitAPI;

// Encodes PCM into whole SBC frames.
class MVSBCEncoder {
public:
    MVSBCEncoder();
    ~MVSBCEncoder();

    // Sets up a new encoder for the settings, dropping any earlier one; false
    // when a step fails.
    bool setup(const MVSBCSettings& settings);
    // Encodes the whole frames of PCM at the start of pcm: consumed is the
    // PCM used (a tail shorter than one frame stays unused). error is 0, or
    // the encoder's error result when encoding failed; the frames made before
    // the failure are returned.
    std::vector<uint8_t> encodeFrames(const std::vector<uint8_t>& pcm, int64_t& consumed, int& error);
    // Drops the encoder.
    void release();

    // Valid after a successful setup; 0 otherwise.
    int64_t frameLength() const;
    int64_t pcmBytesPerFrame() const;

private:
    std::shared_ptr<MVSBCKitAPI> api_;
};
