#pragma once

#include "music/audio/MVSBCSettings.h"

#include <memory>
#include <vector>

class MVSBCEncoder;

namespace Music {
namespace PCM {
class InputStream;
}
}  // namespace Music

// Turns a PCM stream into SBC frames as they are asked for. Memory stays
// bounded: at most 64 KiB of PCM and the frames made from it are held.
class MVSBCTranscoder {
public:
    explicit MVSBCTranscoder(const MVSBCSettings& settings);
    ~MVSBCTranscoder();
    MVSBCTranscoder(const MVSBCTranscoder&) = delete;
    MVSBCTranscoder& operator=(const MVSBCTranscoder&) = delete;

    // Sets the encoder up anew with empty buffers; false when that fails.
    bool open();
    void close();
    // Up to size SBC bytes read and encoded from the source; 0 once the
    // source is at its end and every whole frame was delivered (a PCM tail
    // shorter than one frame is dropped); -1 when reading or encoding fails.
    int read(char* buffer, int size, Music::PCM::InputStream& source);

private:
    MVSBCSettings settings_;
    std::unique_ptr<MVSBCEncoder> encoder_;
    std::vector<uint8_t> pendingPCM_;
    std::vector<uint8_t> pendingSBC_;
    // Where each read from the source lands before it joins pendingPCM_.
    std::vector<uint8_t> readBuffer_;
};
