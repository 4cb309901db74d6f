#pragma once

#include "music/audio/PCMInputStream.h"

#include <memory>

class MVPCMDecoder;

// The PCM stream of one decoder.
class MVPCMInputStream : public Music::PCM::InputStream {
public:
    // An empty pointer for an empty decoder.
    static std::shared_ptr<MVPCMInputStream> create(const std::shared_ptr<MVPCMDecoder>& decoder);

    ~MVPCMInputStream() override;

    bool open() override;
    void close() override;
    // Up to size bytes of the current decoded sample; 0 at the end of the
    // track, -1 on a failure.
    int read(char* buffer, int size) override;
    // The bytes of whole samples decoded since open (up to one sample ahead
    // of what read delivered); 0 while closed.
    int position() override;
    Music::PCM::Format format() override;
    int64_t length() override;

private:
    explicit MVPCMInputStream(std::shared_ptr<MVPCMDecoder> decoder);

    std::shared_ptr<MVPCMDecoder> decoder_;
};
