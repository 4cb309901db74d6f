#pragma once

#include "music/audio/TrackReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace benchsupport {

// A track that reads without error, for the benchmarks that build a library
// in memory: it names its key and size and is never decoded.
class ReadyReader : public Music::TrackReader {
public:
    explicit ReadyReader(std::string key) : key_(std::move(key)) {}
    int error() const override { return 0; }
    std::shared_ptr<Music::PCM::InputStream> createPCMStream() const override { return nullptr; }
    std::shared_ptr<Music::ReplayGainAnalyzer> createReplayGainAnalyzer() const override { return nullptr; }
    std::shared_ptr<Music::SBC::Transcoder> createSBCTranscoder() const override { return nullptr; }
    int64_t sbcSize() const override { return 3000000; }
    std::string contentKey() const override { return key_; }

private:
    std::string key_;
};

}  // namespace benchsupport
