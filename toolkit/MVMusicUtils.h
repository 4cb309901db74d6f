#pragma once

#include <string>

// File helpers of the music code, on UTF-8 texts. A file URL is one whose
// scheme is "file"; paths and URLs are limited, as on Windows, to 259 UTF-16
// units, and every failure gives the empty text.
class MVMusicUtils {
public:
    // This computer's machine identifier, read once per process: the first
    // one used, kept in the program data and preferred from then on (see
    // platform::SystemInfo::stableMachineId).
    static const std::string& machineId();

    // True when the path names an existing object that is not a folder.
    static bool isFile(const std::string& path);

    // The local path of a file URL ("file:///music/a%20b.mp3" or
    // "file://localhost/music/a%20b.mp3" gives "/music/a b.mp3"); empty for
    // any other text, a URL naming another host, or a path that does not fit.
    static std::string pathFromUrl(const std::string& url);

    // The file URL of an absolute path, with spaces, "%", "#" and the other
    // characters a URL cannot carry percent-escaped; a file URL unchanged;
    // empty for a relative path, a URL of another scheme or a URL that does
    // not fit.
    static std::string urlFromPath(const std::string& path);
};
