#pragma once

#include "music/audio/ReplayGainConverter.h"

namespace Music {

// Scales every 16-bit sample by one factor, truncating toward zero and
// clamping to the 16-bit range.
class MP3GainConverter : public ReplayGainConverter {
public:
    explicit MP3GainConverter(double factor) : factor_(factor) {}

    double factor() const { return factor_; }

    // Both channels get the same factor; a last odd byte is left alone.
    void convert(const PCM::Format& format, char* samples, int byteCount) override;

private:
    double factor_;
};

}  // namespace Music
