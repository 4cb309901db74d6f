#pragma once

#include "music/audio/ReplayGainAnalyzer.h"

namespace Music {

// The analyzer while track volume normalisation is off: a pass-through
// converter at once, touching neither the stream nor the cancellation function.
class EmptyReplayGainAnalyzer : public ReplayGainAnalyzer {
public:
    Result analyze(const std::shared_ptr<PCM::InputStream>& stream, const CancellationFunction& cancel) override;
};

}  // namespace Music
