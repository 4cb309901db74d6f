#pragma once

#include "music/audio/MVSBCSettings.h"
#include "music/audio/PCMFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Music {

namespace PCM {
class InputStream;
}
namespace SBC {
class Transcoder;
}
class ReplayGainAnalyzer;

// One local audio file as a sync needs it: its PCM, its ReplayGain analyzer,
// its SBC transcoder, the expected SBC size and a key of its content.
//
// Callers test error() first and use the factories only when it is Ok.
class TrackReader {
public:
    enum Error : int {
        Ok = 0,
        NotReadable = 1,
        SetupFailed = 2,
        Unsupported = 3,
    };

    TrackReader() = default;
    virtual ~TrackReader() = default;

    virtual int error() const = 0;
    // A new PCM stream of the file, not yet opened.
    virtual std::shared_ptr<PCM::InputStream> createPCMStream() const = 0;
    virtual std::shared_ptr<ReplayGainAnalyzer> createReplayGainAnalyzer() const = 0;
    // A new SBC transcoder, not yet opened and without a source.
    virtual std::shared_ptr<SBC::Transcoder> createSBCTranscoder() const = 0;
    // The number of SBC bytes expected for the whole track.
    virtual int64_t sbcSize() const = 0;
    // 32 upper-case hexadecimal digits of the file's MD5; "" unless Ok.
    virtual std::string contentKey() const = 0;

protected:
    // The fixed formats of the audio chain; implementations copy them into
    // the objects they create.
    MVSBCSettings sbcSettings;
    PCM::Format pcmFormat{2, 44100};
};

}  // namespace Music
