/*
 * Produces SBC bytes on demand from a PCM source. Each read first hands out frames left from the
 * previous one, then alternates between reading PCM and encoding it until the request is met or
 * the source ends. Two buffers carry over between calls: PCM too short for a frame, and frames the
 * caller had no room for. open must succeed before read can encode.
 */
#include "music/audio/MVSBCTranscoder.h"

#include "music/audio/MVSBCEncoder.h"
#include "music/audio/PCMInputStream.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <cstring>

namespace {

const char kTranscoderTag[] = "MVSBCTranscoder";
const size_t kPCMCapacity = 65536;
// Only a reservation to avoid regrowth; with the default settings a full PCM buffer gives 128
// frames of 117 bytes, 14976 in all.
const size_t kSBCCapacity = 81920;

}  // namespace

MVSBCTranscoder::MVSBCTranscoder(const MVSBCSettings& settings)
    : settings_(settings), encoder_(std::make_unique<MVSBCEncoder>()), readBuffer_(kPCMCapacity) {}

MVSBCTranscoder::~MVSBCTranscoder() {
    close();
}

bool MVSBCTranscoder::open() {
    // Bytes left from an earlier run would otherwise lead the new stream.
    close();
    if (!encoder_->setup(settings_))
        return false;
    pendingPCM_.reserve(kPCMCapacity);
    pendingSBC_.reserve(kSBCCapacity);
    return true;
}

void MVSBCTranscoder::close() {
    encoder_->release();
    pendingPCM_.clear();
    pendingSBC_.clear();
}

int MVSBCTranscoder::read(char* buffer, int size, Music::PCM::InputStream& source) {
    const size_t wanted = size > 0 ? static_cast<size_t>(size) : 0;
    size_t delivered = 0;
    auto takePending = [&] {
        size_t count = std::min(wanted - delivered, pendingSBC_.size());
        std::memcpy(buffer + delivered, pendingSBC_.data(), count);
        pendingSBC_.erase(pendingSBC_.begin(), pendingSBC_.begin() + static_cast<std::ptrdiff_t>(count));
        delivered += count;
    };

    takePending();
    while (delivered < wanted) {
        // Asking only for the room left keeps pendingPCM_ within its capacity. The rest is shorter
        // than a frame after encoding, so the size stays above 0 and a count of 0 means the end.
        int count = source.read(reinterpret_cast<char*>(readBuffer_.data()),
                                static_cast<int>(kPCMCapacity - pendingPCM_.size()));
        if (count < 0) {
            logErrorFormat("[%s] Failed to read PCM data", kTranscoderTag);
            // A failure outweighs bytes already copied in this call: the caller gets -1, not a
            // partial count.
            return -1;
        }
        pendingPCM_.insert(pendingPCM_.end(), readBuffer_.begin(), readBuffer_.begin() + count);

        int64_t consumed = 0;
        int error = 0;
        std::vector<uint8_t> frames = encoder_->encodeFrames(pendingPCM_, consumed, error);
        // An encoder failure must fail the stream: ending it here would pass
        // a truncated track off as a complete one.
        if (error != 0) {
            logErrorFormat("[%s] Failed to encode SBC data (error = %d)", kTranscoderTag, error);
            return -1;
        }
        if (!frames.empty()) {
            pendingSBC_.insert(pendingSBC_.end(), frames.begin(), frames.end());
            pendingPCM_.erase(pendingPCM_.begin(), pendingPCM_.begin() + static_cast<std::ptrdiff_t>(consumed));
            takePending();
        } else if (count == 0) {
            break;
        }
    }
    return static_cast<int>(delivered);
}
