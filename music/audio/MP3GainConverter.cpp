#include "music/audio/MP3GainConverter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Music {

void MP3GainConverter::convert(const PCM::Format&, char* samples, int byteCount) {
    for (int offset = 0; offset + 1 < byteCount; offset += 2) {
        int16_t sample;
        std::memcpy(&sample, samples + offset, sizeof(sample));
        // Clamped while still a double: converting an out-of-range value to
        // an integer is undefined.
        double scaled = std::clamp(sample * factor_, -32768.0, 32767.0);
        sample = static_cast<int16_t>(scaled);
        std::memcpy(samples + offset, &sample, sizeof(sample));
    }
}

}  // namespace Music
