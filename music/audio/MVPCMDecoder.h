#pragma once

#include "music/audio/PCMFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class MediaSource;
}

// Decodes one local audio file to PCM in the wanted format and hands the
// decoded bytes out piece by piece. Only the listed source formats open.
//
// A decoder is used by one thread at a time.
class MVPCMDecoder {
public:
    using Chunk = std::optional<std::vector<uint8_t>>;

    MVPCMDecoder(const std::string& path, const Music::PCM::Format& format);
    ~MVPCMDecoder();
    MVPCMDecoder(const MVPCMDecoder&) = delete;
    MVPCMDecoder& operator=(const MVPCMDecoder&) = delete;

    // Opens the file from its start; false (and closed) when it cannot be
    // decoded.
    bool open();
    // The same with a source already opened on the decoder's file and not yet
    // read (as a probe leaves it), which spares opening the file again.
    bool open(std::unique_ptr<platform::MediaSource> source);
    // Releases the file; pending bytes are lost.
    void close();
    // Whether the decoder is open.
    bool isStarted() const;

    // The next piece of PCM, at most max bytes and never from two decoded
    // samples; an empty piece at the end of the track; none on a failure.
    Chunk readChunk(size_t max);

    // The PCM bytes a track of the file's duration gives; 0 when the
    // duration is unknown or the decoder is not open.
    uint64_t computeLength(bool allowManual);

    uint64_t length() const { return length_; }
    void setLength(uint64_t length) { length_ = length; }
    // Bytes of all samples decoded since open.
    uint64_t decodedBytes() const { return decodedBytes_; }
    const Music::PCM::Format& format() const { return format_; }

private:
    bool openReader(std::unique_ptr<platform::MediaSource> reader);
    Chunk readSample();

    std::string path_;
    // Open while the decoder is open; empty means "not started".
    std::unique_ptr<platform::MediaSource> sourceReader_;
    uint64_t length_ = 0;
    uint64_t decodedBytes_ = 0;
    Music::PCM::Format format_;
    size_t pendingOffset_ = 0;
    Chunk pendingSample_;
};
