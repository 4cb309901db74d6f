#pragma once

#include "music/audio/ReplayGainAnalyzer.h"

namespace Music {

// Measures the gain with the ReplayGain analysis. The analysis state is global
// to the process, so every measurement runs on the process-wide run loop, one
// after another; the caller waits for its own and polls its cancellation
// function every 500 ms meanwhile.
class MP3GainAnalizer : public ReplayGainAnalyzer {
public:
    // Failed when the stream does not open or a read fails (or the run loop
    // no longer runs), Cancelled when the cancellation function asked for it;
    // otherwise the converter of the measured gain, which passes the samples
    // through when the gain is under 0.5 dB, the sample rate is refused or
    // the track is too short to measure.
    Result analyze(const std::shared_ptr<PCM::InputStream>& stream, const CancellationFunction& cancel) override;

private:
    class Task;
};

}  // namespace Music
