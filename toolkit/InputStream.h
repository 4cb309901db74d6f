#pragma once

namespace MV {

// A readable byte stream: the audio streams of the music code and the body of
// a WebDAV upload.
class InputStream {
public:
    virtual ~InputStream() = default;

    // Prepares the stream so that reading starts at byte 0; false when it
    // cannot. It may be called again to read the stream once more.
    virtual bool open() = 0;
    // Releases what open() acquired.
    virtual void close() = 0;
    // Copies up to size bytes into the buffer and returns their number; 0 or
    // less delivers nothing: 0 at the end of the data, -1 on a failure (also
    // the answer of a stream without a source).
    virtual int read(char* buffer, int size) = 0;
    // The number of bytes delivered since open().
    virtual int position() = 0;
};

}  // namespace MV
