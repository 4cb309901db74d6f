#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One audio file opened for probing and decoding. It stands in for a media
// source reader: it opens the file's first audio stream (the first in the
// container, not the "best" one), tells its type as a wave format tag, reports
// the duration in 100-nanosecond units and decodes the stream to interleaved
// signed 16-bit little-endian PCM in a fixed output format.
//
// A source is used by one thread at a time.
class MediaSource {
public:
    enum class ReadResult {
        Data,         // one decoded piece of PCM
        End,          // the stream is over (and stays over on every further read)
        TypeChanged,  // the input changed so that the output format cannot be kept
        Failed,       // reading or decoding failed
    };

    // Wave format tags of the subtypes the program deals with.
    static constexpr uint32_t kTagPCM = 0x0001;
    static constexpr uint32_t kTagFloat = 0x0003;
    static constexpr uint32_t kTagDRM = 0x0009;
    static constexpr uint32_t kTagMPEG = 0x0050;
    static constexpr uint32_t kTagMP3 = 0x0055;
    static constexpr uint32_t kTagWMAudioV8 = 0x0161;
    static constexpr uint32_t kTagWMAudioV9 = 0x0162;
    static constexpr uint32_t kTagWMAudioLossless = 0x0163;
    static constexpr uint32_t kTagAAC = 0x1610;

    // How much of the file open reads.
    enum class Reading {
        // The header and the first packets, until every stream's format is
        // known: what decoding needs.
        Streams,
        // Only the header, where the container's header tells the first audio
        // stream's codec and duration (MP3 with a frame-count header, MP4,
        // FLAC, WAV, ASF); a WAV whose header calls its data 16-bit PCM has
        // the start of that data looked at for compressed audio as well, and
        // other files are read as for Streams. What a probe of the file's
        // type, duration and tags needs; it learns the same either way.
        Header,
    };

    MediaSource();
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // Opens the file (UTF-8 path) and reads its stream information. Returns 0,
    // or a negative error code; a file without audio opens as well, one whose
    // audio claims a sample rate or channel count no real audio uses (above
    // 768 kHz or 32 channels) does not.
    int open(const std::string& path, Reading reading = Reading::Streams);
    // Releases the file, the decoder and the resampler.
    void close();
    bool isOpen() const;

    // The first audio stream, when the open file has one.
    bool hasAudioStream() const;
    // The stream's wave format tag (0 when its codec has none).
    uint32_t formatTag() const;
    // Whether the stream is encrypted (a protected media type rather than audio).
    bool isProtected() const;
    // The duration of the file in 100-nanosecond units, when it is known (a
    // duration beyond a month is taken as unknown).
    std::optional<int64_t> duration() const;

    // Opens the decoder of the first audio stream for the given output format
    // (channels, samples per second). Returns 0, or a negative error code.
    int startDecoding(int channels, int sampleRate);
    // Decodes the next piece into pcm (replacing its content). A frame of a
    // sample rate or channel count no real audio uses fails.
    ReadResult read(std::vector<uint8_t>& pcm);

    // The values of one tag of the open file's container ("title", "album",
    // "artist", "album_artist"), as its header gives them: absent when the
    // file has none or is not open, otherwise one value per entry of that name.
    std::optional<std::vector<std::string>> tag(const std::string& key) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
