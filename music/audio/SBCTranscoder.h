#pragma once

#include "music/audio/AudioInputStream.h"

#include <cstdint>
#include <memory>

namespace Music {
namespace PCM {
class InputStream;
}

namespace SBC {

// The SBC stream of a track as the upload reads it: SBC frames encoded from
// a PCM source on demand, with no header or trailer.
class Transcoder : public AudioInputStream {
public:
    ~Transcoder() override;

    // Sets the PCM source; set before the stream is opened.
    void setSource(std::shared_ptr<PCM::InputStream> source);

    // False without a source or when the source does not open.
    bool open() override;
    // Closes the source.
    void close() override;
    // -1 without a source; otherwise what transcode gives.
    int read(char* buffer, int size) override;
    // SBC bytes delivered since open.
    int position() override;

    // Up to size SBC bytes read from the source; 0 at the end, -1 on a failure.
    virtual int transcode(const std::shared_ptr<PCM::InputStream>& source, char* buffer, int size) = 0;

protected:
    Transcoder();

    std::shared_ptr<PCM::InputStream> source;

private:
    int64_t position_ = 0;
};

}  // namespace SBC
}  // namespace Music
