#pragma once

#include <cstddef>
#include <optional>

namespace platform {

// The ReplayGain analysis of one track at a time. The analysis state is global
// to the process: one caller must run init, the sample calls and titleGain in
// turn, with no other analysis in between.
class GainAnalysis {
public:
    // The reference loudness: the gain of a track is this minus its measured level.
    static constexpr double kReferenceLevel = 64.82;

    // Starts a new analysis at the sample rate. Returns 1 when the rate is
    // accepted, 0 otherwise.
    static int init(long sampleRate);
    // Adds frames of samples on the 16-bit scale (right is ignored for one channel).
    static void analyzeSamples(const double* left, const double* right, size_t frames, int channels);
    // The gain in dB that brings the analysed samples to the reference
    // loudness; absent when too few samples were analysed to measure one.
    static std::optional<double> titleGain();
};

}  // namespace platform
