/*
 * Decodes an audio file to PCM with the channel count and sample rate of format_, through a
 * platform::MediaSource. open takes or makes a source, checks its native type, starts decoding and
 * works out the expected length. readChunk then hands out the data, keeping a decoded sample in
 * pendingSample_ while it is larger than the caller asked for. A set sourceReader_ is what marks
 * the decoder as started. In the read methods an empty vector means the end and an absent one a
 * failure.
 */
#include "music/audio/MVPCMDecoder.h"

#include "platform/media/MediaSource.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <cstdio>

namespace {

const char kDecoderTag[] = "MVPCMDecoder";

// The native type of a file's first audio stream, as a media type names it.
struct NativeType {
    bool protectedContent = false;
    uint32_t formatTag = 0;
};

// The subtypes that decode, in the order they are tested.
const std::vector<uint32_t>& supportedSubtypes() {
    static const std::vector<uint32_t> subtypes = {
        platform::MediaSource::kTagPCM,       platform::MediaSource::kTagWMAudioV8,
        platform::MediaSource::kTagWMAudioV9, platform::MediaSource::kTagWMAudioLossless,
        platform::MediaSource::kTagMP3,       platform::MediaSource::kTagMPEG,
        platform::MediaSource::kTagAAC,
    };
    return subtypes;
}

// Media types are GUIDs; an audio subtype is the base GUID with the wave
// format tag in its first field. Written in registry form, with braces.
std::string subtypeText(uint32_t formatTag) {
    // The text takes 38 characters and the terminator, 39 of the 40 bytes. A tag of 0x55 gives a
    // first field of 00000055.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-0000-0010-8000-00AA00389B71}", formatTag);
    return text;
}

std::string majorTypeText(const NativeType& type) {
    return type.protectedContent ? "{7B4B6FE6-9D04-4494-BE14-7E0BD076C8E4}"
                                 : "{73647561-0000-0010-8000-00AA00389B71}";
}

// Protected content is refused even when its tag is listed. An unlisted tag without protection
// logs both messages, a protected stream just the second.
bool isSupportedFormat(const NativeType& type) {
    bool audio = !type.protectedContent;
    const std::vector<uint32_t>& subtypes = supportedSubtypes();
    bool listed = std::find(subtypes.begin(), subtypes.end(), type.formatTag) != subtypes.end();
    if (audio && listed)
        return true;
    if (audio)
        logErrorFormat("[%s] unsupported format: %s", kDecoderTag, subtypeText(type.formatTag).c_str());
    logErrorFormat("[%s] unsupported format: magor type %s , subtype %s", kDecoderTag, majorTypeText(type).c_str(),
                   subtypeText(type.formatTag).c_str());
    return false;
}

}  // namespace

MVPCMDecoder::MVPCMDecoder(const std::string& path, const Music::PCM::Format& format)
    : path_(path), format_(format) {}

MVPCMDecoder::~MVPCMDecoder() {
    close();
}

bool MVPCMDecoder::open() {
    return open(nullptr);
}

bool MVPCMDecoder::open(std::unique_ptr<platform::MediaSource> source) {
    // Drops an earlier source and its leftover sample, so opening again starts from nothing.
    close();
    if (!openReader(std::move(source))) {
        close();
        return false;
    }
    // Has to follow openReader, as the length comes from the source stored there.
    length_ = computeLength(false);
    decodedBytes_ = 0;
    pendingOffset_ = 0;
    return true;
}

void MVPCMDecoder::close() {
    sourceReader_.reset();
    // Goes with the source: a leftover sample would otherwise be handed out after the next open.
    pendingSample_.reset();
}

bool MVPCMDecoder::isStarted() const {
    return sourceReader_ != nullptr;
}

bool MVPCMDecoder::openReader(std::unique_ptr<platform::MediaSource> reader) {
    logDebugFormat("[%s] start: %s", kDecoderTag, path_.c_str());

    int result = 0;
    // A source that is already open is used as it is and path_ is not opened; a missing or closed
    // one is replaced by a new source.
    if (!reader || !reader->isOpen()) {
        reader = std::make_unique<platform::MediaSource>();
        result = reader->open(path_);
    }
    if (result < 0) {
        logErrorFormat("[%s] MFCreateSourceReaderFromURL: failed to open audio file (error = %X)", kDecoderTag,
                       static_cast<unsigned>(result));
        return false;
    }

    // The open source tells the native type itself: a second open of the file
    // would read the same header again.
    std::optional<NativeType> nativeType;
    if (reader->hasAudioStream())
        nativeType = NativeType{reader->isProtected(), reader->formatTag()};
    if (!nativeType) {
        logErrorFormat("[%s] Input format has not been detected", kDecoderTag);
        return false;
    }
    if (!isSupportedFormat(*nativeType))
        return false;

    result = reader->startDecoding(format_.channels, format_.sampleRate);
    if (result < 0) {
        logErrorFormat("[%s] SetCurrentMediaType: failed to set client format (error = %X)", kDecoderTag,
                       static_cast<unsigned>(result));
        return false;
    }
    // Stored just here, after every check has passed: on an earlier return the local pointer
    // destroys the source and isStarted stays false.
    sourceReader_ = std::move(reader);
    return true;
}

MVPCMDecoder::Chunk MVPCMDecoder::readSample() {
    if (!sourceReader_) {
        logErrorFormat("[%s] Decoding: not started", kDecoderTag);
        return std::nullopt;
    }
    std::vector<uint8_t> sample;
    switch (sourceReader_->read(sample)) {
    case platform::MediaSource::ReadResult::Data:
        // Counts bytes as they are decoded, which can run ahead of what readChunk has handed out.
        decodedBytes_ += sample.size();
        return sample;
    case platform::MediaSource::ReadResult::End:
        logErrorFormat("[%s] Decoding: End of input file.", kDecoderTag);
        return std::vector<uint8_t>();
    case platform::MediaSource::ReadResult::TypeChanged:
        logErrorFormat("[%s] Decoding: Type change - not supported by WAVE file format.", kDecoderTag);
        return std::nullopt;
    case platform::MediaSource::ReadResult::Failed:
        break;
    }
    return std::nullopt;
}

// Returns at most max bytes and never joins two samples. With max 4096, a sample of 10000 bytes
// comes out as 4096, 4096 and 1808, and the call after that decodes the next one. max has to be
// above 0, since an empty piece reads as the end.
MVPCMDecoder::Chunk MVPCMDecoder::readChunk(size_t max) {
    if (!sourceReader_) {
        logErrorFormat("[%s] Decoding: not started", kDecoderTag);
        return std::nullopt;
    }
    if (!pendingSample_) {
        pendingSample_ = readSample();
        pendingOffset_ = 0;
        if (!pendingSample_)
            return std::nullopt;
    }
    // Refers into pendingSample_, so it must not be used after the move or the reset below.
    std::vector<uint8_t>& sample = *pendingSample_;
    size_t remaining = sample.size() - pendingOffset_;
    if (remaining > max) {
        std::vector<uint8_t> piece(sample.begin() + pendingOffset_, sample.begin() + pendingOffset_ + max);
        pendingOffset_ += max;
        return piece;
    }
    Chunk rest;
    // A sample that fits whole is moved out without copying; the tail of a cut one has to be
    // copied.
    if (pendingOffset_ == 0)
        rest = std::move(pendingSample_);
    else
        rest = std::vector<uint8_t>(sample.begin() + pendingOffset_, sample.end());
    // Needed after the move too: a moved-from optional still holds a value, and the next call
    // would take its emptied vector for the end.
    pendingSample_.reset();
    pendingOffset_ = 0;
    return rest;
}

uint64_t MVPCMDecoder::computeLength(bool allowManual) {
    if (!sourceReader_)
        return 0;
    const double bytesPerSample = 2;
    double seconds = 0;
    // The duration counts units of 100 ns, 10000000 to the second. 2000000000 units are 200
    // seconds, and at 44100 Hz with two channels 200 * 44100 * 2 * 2 = 35280000 bytes. An absent
    // or zero duration gives a length of 0.
    if (std::optional<int64_t> duration = sourceReader_->duration())
        seconds = static_cast<double>(*duration) / 10000000.0;
    if (seconds != 0) {
        double bytes = seconds * format_.sampleRate * bytesPerSample * format_.channels;
        // A 64-bit count: a 32-bit one wraps for tracks over about 6.7 hours.
        return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    }
    if (allowManual)
        logDebugFormat("[%s] Calculating output length manually", kDecoderTag);
    return 0;
}
