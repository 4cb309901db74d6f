#pragma once

#include "toolkit/CancellationResult.h"
#include "toolkit/Result.h"

#include <functional>
#include <memory>

namespace Music {

namespace PCM {
class InputStream;
}
class ReplayGainConverter;

// Measures a track's gain from one PCM stream of it and answers with the
// converter that applies that gain to another PCM stream of the track.
class ReplayGainAnalyzer {
public:
    enum Error : int {
        // The stream did not open or a read failed.
        Failed = 0,
        Cancelled = 1,
    };
    using Result = MV::Result<std::shared_ptr<ReplayGainConverter>, Error>;
    // May be empty; 0 (Cancel) stops the analysis.
    using CancellationFunction = std::function<MV::CancellationResult()>;

    virtual ~ReplayGainAnalyzer() = default;

    // The converter comes without a source.
    virtual Result analyze(const std::shared_ptr<PCM::InputStream>& stream, const CancellationFunction& cancel) = 0;
};

}  // namespace Music
