/*
 * Reading pulls PCM through the subclass's transcode, while this class opens and closes the source
 * and counts the encoded bytes handed out.
 */
#include "music/audio/SBCTranscoder.h"

#include "music/audio/PCMInputStream.h"

#include <algorithm>
#include <climits>

namespace Music {
namespace SBC {

Transcoder::Transcoder() : AudioInputStream(AudioInputStream::SBC) {}

Transcoder::~Transcoder() {
    if (source)
        source->close();
    source.reset();
}

void Transcoder::setSource(std::shared_ptr<PCM::InputStream> newSource) {
    source = std::move(newSource);
}

bool Transcoder::open() {
    if (!source || !source->open())
        return false;
    // Reset after a successful open, so a failed one leaves the old count.
    position_ = 0;
    return true;
}

void Transcoder::close() {
    if (source)
        source->close();
}

int Transcoder::read(char* buffer, int size) {
    if (!source)
        return -1;
    int count = transcode(source, buffer, size);
    if (count > 0)
        position_ += count;
    return count;
}

int Transcoder::position() {
    // The count is 64-bit and is capped here: 3,000,000,000 bytes are reported as 2,147,483,647.
    return static_cast<int>(std::min<int64_t>(position_, INT_MAX));
}

}  // namespace SBC
}  // namespace Music
