/*
 * Presents a decoder as a pull-style PCM stream by forwarding calls to it. The decoder holds the
 * state, so the stream keeps no buffer or position of its own. Destroying the stream closes the
 * decoder, even while others still share it.
 */
#include "music/audio/MVPCMInputStream.h"

#include "music/audio/MVPCMDecoder.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <climits>
#include <cstring>

std::shared_ptr<MVPCMInputStream> MVPCMInputStream::create(const std::shared_ptr<MVPCMDecoder>& decoder) {
    // Turning an empty decoder away here lets the other methods use decoder_ unchecked.
    if (!decoder)
        return nullptr;
    return std::shared_ptr<MVPCMInputStream>(new MVPCMInputStream(decoder));
}

MVPCMInputStream::MVPCMInputStream(std::shared_ptr<MVPCMDecoder> decoder) : decoder_(std::move(decoder)) {}

MVPCMInputStream::~MVPCMInputStream() {
    decoder_->close();
}

bool MVPCMInputStream::open() {
    return decoder_->open();
}

void MVPCMInputStream::close() {
    decoder_->close();
}

int MVPCMInputStream::read(char* buffer, int size) {
    // A negative size becomes 0, as casting it to size_t would ask for a huge piece.
    MVPCMDecoder::Chunk piece = decoder_->readChunk(size > 0 ? static_cast<size_t>(size) : 0);
    if (!piece) {
        logErrorFormat("[MVPCMInputStream] Failed to read PCM data");
        return -1;
    }
    size_t count = std::min(static_cast<size_t>(std::max(size, 0)), piece->size());
    if (count > 0)
        std::memcpy(buffer, piece->data(), count);
    return static_cast<int>(count);
}

int MVPCMInputStream::position() {
    if (!decoder_->isStarted())
        return 0;
    // The count would go negative after 2 GiB of PCM (about 3.4 hours).
    return static_cast<int>(std::min<uint64_t>(decoder_->decodedBytes(), INT_MAX));
}

Music::PCM::Format MVPCMInputStream::format() {
    return decoder_->format();
}

int64_t MVPCMInputStream::length() {
    // A length of 0 means not computed yet; an unknown duration leaves it 0, so the next call
    // tries again.
    if (decoder_->isStarted() && decoder_->length() == 0)
        decoder_->setLength(decoder_->computeLength(true));
    return static_cast<int64_t>(decoder_->length());
}
