#pragma once

#include <cstdint>

namespace Music {
namespace PCM {

// The format of a PCM stream: 16-bit signed little-endian samples, channels
// interleaved.
struct Format {
    uint8_t channels = 0;
    int32_t sampleRate = 0;
};

}  // namespace PCM
}  // namespace Music
