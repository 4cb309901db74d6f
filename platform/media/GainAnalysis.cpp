#include "platform/media/GainAnalysis.h"

#include <replaygain/gain_analysis.h>

namespace platform {

int GainAnalysis::init(long sampleRate) {
    return gain_init_analysis(sampleRate) == INIT_GAIN_ANALYSIS_OK ? 1 : 0;
}

void GainAnalysis::analyzeSamples(const double* left, const double* right, size_t frames, int channels) {
    gain_analyze_samples(left, channels > 1 ? right : nullptr, frames, channels);
}

std::optional<double> GainAnalysis::titleGain() {
    // This library answers with the measured loudness level, not with the gain.
    Float_t level = gain_get_title();
    if (level == GAIN_NOT_ENOUGH_SAMPLES)
        return std::nullopt;
    return kReferenceLevel - level;
}

}  // namespace platform
