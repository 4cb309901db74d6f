#pragma once

#include "music/audio/ReplayGainConverter.h"

namespace Music {

// Passes the samples through unchanged.
class EmptyReplayGainConverter : public ReplayGainConverter {
public:
    void convert(const PCM::Format&, char*, int) override {}
};

}  // namespace Music
