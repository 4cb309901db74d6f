#pragma once

#include "music/audio/SBCTranscoder.h"

#include <memory>

class MVSBCTranscoder;

// The SBC stream of a track over one MVSBCTranscoder.
class MVSBCTranscoderProxy : public Music::SBC::Transcoder {
public:
    // An empty pointer when given no transcoder.
    static std::shared_ptr<MVSBCTranscoderProxy> create(std::unique_ptr<MVSBCTranscoder> transcoder);

    ~MVSBCTranscoderProxy() override;

    // Opens the source, then the transcoder; false (and closed) when either fails.
    bool open() override;
    void close() override;
    int transcode(const std::shared_ptr<Music::PCM::InputStream>& source, char* buffer, int size) override;

private:
    explicit MVSBCTranscoderProxy(std::unique_ptr<MVSBCTranscoder> transcoder);

    std::unique_ptr<MVSBCTranscoder> transcoder_;
};
