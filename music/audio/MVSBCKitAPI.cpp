/*
 * Wraps libsbc, keeping its state in an aligned memory block and its output in a table that encode
 * reuses. The calls build on each other: create, configure, allocateMemoryTables,
 * computeFrameSizes, then encode. A step that needs the state returns -EINVAL when create has not
 * made it. reset undoes all of them and may be repeated.
 */
#include "music/audio/MVSBCKitAPI.h"

#include "music/audio/MemoryBuffer.h"

#include <sbc/sbc.h>

#include <cerrno>
#include <new>

namespace {

sbc_t* encoderOf(const std::shared_ptr<MemoryBuffer>& state) {
    return state ? reinterpret_cast<sbc_t*>(state->aligned()) : nullptr;
}

int subbandCount(const MVSBCSettings& settings) {
    return settings.subbands == 0 ? 4 : 8;
}

int blockCount(const MVSBCSettings& settings) {
    switch (settings.blocks) {
    case 0:
        return 4;
    case 1:
        return 8;
    case 2:
        return 12;
    default:
        return 16;
    }
}

int channelCount(const MVSBCSettings& settings) {
    return settings.channelMode == 0 ? 1 : 2;
}

}  // namespace

MVSBCKitAPI::MVSBCKitAPI() = default;

MVSBCKitAPI::~MVSBCKitAPI() {
    reset();
}

int MVSBCKitAPI::create() {
    apiState_ = MemoryBuffer::create(sizeof(sbc_t), alignof(sbc_t));
    sbc_t* encoder = new (apiState_->aligned()) sbc_t{};
    int result = sbc_init(encoder, 0);
    // Dropping the block here keeps reset from calling sbc_finish on a state that was not
    // initialised.
    if (result < 0)
        apiState_.reset();
    return result;
}

int MVSBCKitAPI::configure(const MVSBCSettings& settings) {
    sbc_t* encoder = encoderOf(apiState_);
    if (!encoder)
        return -EINVAL;
    switch (settings.samplingFrequency) {
    case 0:
        encoder->frequency = SBC_FREQ_16000;
        break;
    case 1:
        encoder->frequency = SBC_FREQ_32000;
        break;
    case 3:
        encoder->frequency = SBC_FREQ_48000;
        break;
    default:
        encoder->frequency = SBC_FREQ_44100;
        break;
    }
    // libsbc takes the block count as a code from 0 to 3: 12 blocks give 12 / 4 - 1 = 2.
    encoder->blocks = static_cast<uint8_t>(blockCount(settings) / 4 - 1);
    switch (settings.channelMode) {
    case 0:
        encoder->mode = SBC_MODE_MONO;
        break;
    case 1:
        encoder->mode = SBC_MODE_DUAL_CHANNEL;
        break;
    case 2:
        encoder->mode = SBC_MODE_STEREO;
        break;
    default:
        encoder->mode = SBC_MODE_JOINT_STEREO;
        break;
    }
    if (settings.allocationMethod == 1)
        encoder->allocation = SBC_AM_SNR;
    encoder->subbands = settings.subbands == 0 ? SBC_SB_4 : SBC_SB_8;
    encoder->bitpool = static_cast<uint8_t>(settings.bitpool & 0xFF);
    encoder->endian = SBC_LE;
    return 0;
}

int MVSBCKitAPI::allocateMemoryTables() {
    sbc_t* encoder = encoderOf(apiState_);
    if (!encoder)
        return -EINVAL;
    // The frame length comes from the fields configure has set, so this must run after it. The
    // table holds one full batch.
    outputBuffer_ = MemoryBuffer::create(static_cast<int64_t>(sbc_get_frame_length(encoder)) * kFramesPerEncode, 4);
    return 0;
}

int MVSBCKitAPI::computeFrameSizes(const MVSBCSettings& settings) {
    const int64_t subbands = subbandCount(settings);
    const int64_t blocks = blockCount(settings);
    const int64_t channels = channelCount(settings);
    const int64_t bitpool = settings.bitpool & 0xFF;
    int64_t bits = 0;
    // Mono and dual channel spend the bitpool on each channel; stereo shares one between both.
    // Joint stereo shares it too and adds one flag bit per subband.
    switch (settings.channelMode) {
    case 0:
    case 1:
        bits = blocks * bitpool * channels;
        break;
    case 2:
        bits = blocks * bitpool;
        break;
    default:
        bits = blocks * bitpool + subbands;
        break;
    }
    // Header, scale factors of 4 bits each, then the audio bits rounded up to whole bytes. With
    // the default settings bits = 16 * 52 + 8 = 840, so the frame is 4 + 8 + 105 = 117 bytes.
    frameLength_ = 4 + (4 * subbands * channels) / 8 + (bits + 7) / 8;
    // Two bytes per sample: the defaults give 2 * 16 * 8 * 2 = 512.
    pcmBytesPerFrame_ = channels * blocks * subbands * 2;
    return 0;
}

int MVSBCKitAPI::encode(const uint8_t* data, int64_t size, int64_t& consumed, const uint8_t*& output,
                        int64_t& outputSize) {
    consumed = 0;
    output = nullptr;
    outputSize = 0;
    sbc_t* encoder = encoderOf(apiState_);
    if (!encoder || !outputBuffer_)
        return -EINVAL;
    uint8_t* out = outputBuffer_->aligned();
    const int64_t capacity = outputBuffer_->size();
    int64_t written = 0;
    // Relies on computeFrameSizes: with a frame size of 0 the first condition would hold even when
    // no PCM is left.
    while (size - consumed >= pcmBytesPerFrame_ && written < capacity) {
        ssize_t frameWritten = 0;
        ssize_t used = sbc_encode(encoder, data + consumed, static_cast<size_t>(size - consumed), out + written,
                                  static_cast<size_t>(capacity - written), &frameWritten);
        // libsbc reports a failed frame through the written count.
        if (used < 0)
            return static_cast<int>(used);
        // Returning here leaves output empty, even when earlier frames of this call succeeded.
        if (frameWritten < 0)
            return static_cast<int>(frameWritten);
        if (used == 0)
            break;
        consumed += used;
        written += frameWritten;
    }
    if (written > 0) {
        output = out;
        outputSize = written;
    }
    return 0;
}

void MVSBCKitAPI::reset() {
    // sbc_finish frees what libsbc allocated for the state, so it must run before the block
    // holding that state goes.
    if (sbc_t* encoder = encoderOf(apiState_))
        sbc_finish(encoder);
    apiState_.reset();
    outputBuffer_.reset();
    pcmBytesPerFrame_ = 0;
    frameLength_ = 0;
}
