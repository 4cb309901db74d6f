/*
 * Joins the base class's handling of the PCM source with an MVSBCTranscoder that does the
 * encoding, opening and closing the two together.
 */
#include "music/audio/MVSBCTranscoderProxy.h"

#include "music/audio/MVSBCTranscoder.h"
#include "music/audio/PCMInputStream.h"

std::shared_ptr<MVSBCTranscoderProxy> MVSBCTranscoderProxy::create(std::unique_ptr<MVSBCTranscoder> transcoder) {
    // The other methods use transcoder_ unchecked, so an empty one is refused here.
    if (!transcoder)
        return nullptr;
    return std::shared_ptr<MVSBCTranscoderProxy>(new MVSBCTranscoderProxy(std::move(transcoder)));
}

MVSBCTranscoderProxy::MVSBCTranscoderProxy(std::unique_ptr<MVSBCTranscoder> transcoder)
    : transcoder_(std::move(transcoder)) {}

MVSBCTranscoderProxy::~MVSBCTranscoderProxy() {
    transcoder_->close();
    if (source)
        source->close();
}

bool MVSBCTranscoderProxy::open() {
    if (!Transcoder::open())
        return false;
    if (!transcoder_->open()) {
        // The base is already open at this point and must be closed again.
        close();
        return false;
    }
    return true;
}

void MVSBCTranscoderProxy::close() {
    transcoder_->close();
    Transcoder::close();
}

int MVSBCTranscoderProxy::transcode(const std::shared_ptr<Music::PCM::InputStream>& pcm, char* buffer, int size) {
    // pcm is dereferenced unchecked and must not be empty.
    return transcoder_->read(buffer, size, *pcm);
}
