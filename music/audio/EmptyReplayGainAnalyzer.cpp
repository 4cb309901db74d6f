/*
 * Answers each request with a newly made converter that leaves samples alone, so this analyzer
 * reports neither failure nor cancellation.
 */
#include "music/audio/EmptyReplayGainAnalyzer.h"

#include "music/audio/EmptyReplayGainConverter.h"

namespace Music {

ReplayGainAnalyzer::Result EmptyReplayGainAnalyzer::analyze(const std::shared_ptr<PCM::InputStream>&,
                                                            const CancellationFunction&) {
    return Result::fromValue(std::make_shared<EmptyReplayGainConverter>());
}

}  // namespace Music
