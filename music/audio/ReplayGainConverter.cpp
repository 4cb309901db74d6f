/*
 * Calls pass through to the source, and read then has the subclass's convert change the delivered
 * bytes in place, so counts, position and length remain the source's.
 */
#include "music/audio/ReplayGainConverter.h"

namespace Music {

ReplayGainConverter::~ReplayGainConverter() {
    // Closed explicitly, since another holder of the pointer could keep the source alive.
    if (source)
        source->close();
    source.reset();
}

void ReplayGainConverter::setSource(std::shared_ptr<PCM::InputStream> newSource) {
    source = std::move(newSource);
}

bool ReplayGainConverter::open() {
    return source && source->open();
}

void ReplayGainConverter::close() {
    if (source)
        source->close();
}

int ReplayGainConverter::read(char* buffer, int size) {
    if (!source)
        return -1;
    int count = source->read(buffer, size);
    // Converts the count delivered, not the size asked for; 0 and negative results pass through
    // untouched.
    if (count > 0)
        convert(source->format(), buffer, count);
    return count;
}

int ReplayGainConverter::position() {
    return source ? source->position() : 0;
}

PCM::Format ReplayGainConverter::format() {
    return source ? source->format() : PCM::Format();
}

int64_t ReplayGainConverter::length() {
    return source ? source->length() : 0;
}

}  // namespace Music
