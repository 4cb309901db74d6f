#pragma once

#include "music/audio/SharedText.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

// One audio-file track of the iTunes library, as a playlist offers it. The
// playlists hold it as const and share it among all the entries that name it.
class MVITunesTrack {
public:
    using Dictionary = std::map<std::string, std::string>;

    // A track for a dictionary of the library's track table; none for a
    // dictionary without "Persistent ID", or with one that is empty or longer
    // than any real id, and for anything but a local audio file (a stream, a
    // video, a movie, a track without location).
    static std::unique_ptr<MVITunesTrack> create(const Dictionary& dictionary);
    // Whether create looks at that key; a dictionary without the others
    // makes the same track.
    static bool readsKey(const std::string& key);

    // Shared texts, so that the entries made from the track share them too.
    const Music::SharedText& name() const { return name_; }
    const Music::SharedText& artist() const { return artist_; }
    const Music::SharedText& album() const { return album_; }
    // The file URL exactly as the library writes it.
    const std::string& location() const { return location_; }

    // A persistent id is a 64-bit number in 16 hex digits. Four times that
    // leaves room for another writer's form of an id; a longer one is damage.
    // Every entry that names a track copies its id into the entry, its loaded
    // track and its item's ids, and every upload of a playlist's files notes
    // the playlist's id, so a long one would multiply with them.
    static constexpr std::size_t kLongestPersistentId = 64;

    std::string persistentId;
    // Milliseconds; 0 when the library gives none or no decimal number.
    int totalTime = 0;

private:
    MVITunesTrack() = default;

    Music::SharedText name_;
    Music::SharedText artist_;
    Music::SharedText album_;
    std::string location_;
};
