#pragma once

#include <map>
#include <memory>
#include <string>

// One audio-file track of the iTunes library, as a playlist offers it. The
// playlists hold it as const and share it among all the entries that name it.
class MVITunesTrack {
public:
    using Dictionary = std::map<std::string, std::string>;

    // A track for a dictionary of the library's track table; none for a
    // dictionary without "Persistent ID", or for anything but a local audio
    // file (a stream, a video, a movie, a track without location).
    static std::unique_ptr<MVITunesTrack> create(const Dictionary& dictionary);
    // Whether create looks at that key; a dictionary without the others
    // makes the same track.
    static bool readsKey(const std::string& key);

    const std::string& name() const { return name_; }
    const std::string& artist() const { return artist_; }
    const std::string& album() const { return album_; }
    // The file URL exactly as the library writes it.
    const std::string& location() const { return location_; }

    std::string persistentId;
    // Milliseconds; 0 when the library gives none or no decimal number.
    int totalTime = 0;

private:
    MVITunesTrack() = default;

    std::string name_;
    std::string artist_;
    std::string album_;
    std::string location_;
};
