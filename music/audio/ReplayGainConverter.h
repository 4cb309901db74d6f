#pragma once

#include "music/audio/PCMInputStream.h"

#include <memory>

namespace Music {

// A PCM stream that scales the samples of its source by a track's gain.
class ReplayGainConverter : public PCM::InputStream {
public:
    ~ReplayGainConverter() override;

    // Sets the PCM source; set before the stream is opened.
    void setSource(std::shared_ptr<PCM::InputStream> source);

    // False without a source or when it does not open.
    bool open() override;
    void close() override;
    // The source's bytes, converted; -1 without a source.
    int read(char* buffer, int size) override;
    // The source's; 0, {0, 0} and 0 without a source.
    int position() override;
    PCM::Format format() override;
    int64_t length() override;

    // Changes byteCount bytes of samples in place.
    virtual void convert(const PCM::Format& format, char* samples, int byteCount) = 0;

protected:
    ReplayGainConverter() = default;

    std::shared_ptr<PCM::InputStream> source;
};

}  // namespace Music
