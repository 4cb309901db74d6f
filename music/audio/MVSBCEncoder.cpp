/*
 * Turns a block of PCM into SBC frames by feeding it in batches to a wrapped encoder and joining
 * the output. A successful setup must come first; without it encodeFrames returns nothing and
 * reports no error. The caller keeps the unused PCM tail and puts it before the next block.
 */
#include "music/audio/MVSBCEncoder.h"

#include "music/audio/MVSBCKitAPI.h"

#include <algorithm>

MVSBCEncoder::MVSBCEncoder() = default;

MVSBCEncoder::~MVSBCEncoder() = default;

bool MVSBCEncoder::setup(const MVSBCSettings& settings) {
    api_.reset();
    auto api = std::make_shared<MVSBCKitAPI>();
    api->reset();
    int result = api->create();
    if (result == 0)
        result = api->configure(settings);
    if (result == 0)
        result = api->allocateMemoryTables();
    if (result == 0)
        result = api->computeFrameSizes(settings);
    // api_ is set only once every step has succeeded, so a failed setup leaves the object as if
    // released.
    if (result != 0) {
        api->reset();
        return false;
    }
    api_ = std::move(api);
    return true;
}

std::vector<uint8_t> MVSBCEncoder::encodeFrames(const std::vector<uint8_t>& pcm, int64_t& consumed, int& error) {
    consumed = 0;
    error = 0;
    std::vector<uint8_t> output;
    if (!api_)
        return output;
    const int64_t frameBytes = api_->pcmBytesPerFrame();
    const int64_t size = static_cast<int64_t>(pcm.size());
    if (frameBytes <= 0 || size < frameBytes)
        return output;
    const int64_t chunkLimit = frameBytes * MVSBCKitAPI::kFramesPerEncode;
    int64_t sum = 0;
    do {
        int64_t chunk = std::min(size - sum, chunkLimit);
        int64_t used = 0;
        const uint8_t* frames = nullptr;
        int64_t framesSize = 0;
        // A failing batch hands out no frames and its used count is not added, so consumed covers
        // just the PCM whose frames are in output.
        error = api_->encode(pcm.data() + sum, chunk, used, frames, framesSize);
        if (error != 0)
            break;
        if (framesSize > 0)
            output.insert(output.end(), frames, frames + framesSize);
        sum += used;
        // Without progress sum would stay the same and the loop would not end.
        if (used == 0 && framesSize == 0)
            break;
    } while (size >= sum + frameBytes);
    consumed = sum;
    return output;
}

void MVSBCEncoder::release() {
    api_.reset();
}

int64_t MVSBCEncoder::frameLength() const {
    return api_ ? api_->frameLength() : 0;
}

int64_t MVSBCEncoder::pcmBytesPerFrame() const {
    return api_ ? api_->pcmBytesPerFrame() : 0;
}
