#pragma once

#include "music/audio/AudioInputStream.h"
#include "music/audio/PCMFormat.h"

#include <cstdint>

namespace Music {
namespace PCM {

// A stream of 16-bit PCM in its format.
class InputStream : public AudioInputStream {
public:
    virtual Format format() = 0;
    // The total number of bytes the stream is expected to deliver; 0 when it
    // cannot be computed.
    virtual int64_t length() = 0;

protected:
    InputStream() : AudioInputStream(AudioInputStream::PCM) {}
};

}  // namespace PCM
}  // namespace Music
