#pragma once

#include <string>

// Reads the front picture embedded in an audio file (the container's attached
// picture) as its encoded bytes.
class MVEmbeddedPicture {
public:
    enum class Status {
        Found,
        NoPicture,     // the file opened but carries no picture
        OpenFailed,    // the file could not be opened as media
    };

    // On Found, bytes holds the picture's encoded bytes; on OpenFailed, error
    // holds the library's error code.
    static Status read(const std::string& path, std::string& bytes, int& error);
};
