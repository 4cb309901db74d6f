#include "music/audio/MP3GainConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Music {

void MP3GainConverter::convert(const PCM::Format&, char* samples, int byteCount) {
    for (int offset = 0; offset + 1 < byteCount; offset += 2) {
        int16_t sample;
        std::memcpy(&sample, samples + offset, sizeof(sample));
        // Clamped while still a double: converting an out-of-range value to
        // an integer is undefined. A gain too large for a double makes an
        // infinite factor, and silence times it is no number: silence stays.
        const double product = sample * factor_;
        const double scaled = std::isnan(product) ? 0.0 : std::clamp(product, -32768.0, 32767.0);
        sample = static_cast<int16_t>(scaled);
        std::memcpy(samples + offset, &sample, sizeof(sample));
    }
}

}  // namespace Music
