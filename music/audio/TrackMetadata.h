#pragma once

#include "music/audio/SharedText.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Music {

// What a source or a file says about one track.
struct TrackMetadata {
    // Long texts are shared by the copies: every entry that names a track
    // holds its metadata.
    SharedText title;
    // Several artists are joined with ";".
    SharedText artist;
    SharedText album;
    // Length in whole seconds; 0 when no length is available.
    int duration = 0;

    // All four fields equal; strings compare byte for byte.
    bool operator==(const TrackMetadata& other) const;
    bool operator!=(const TrackMetadata& other) const { return !(*this == other); }

    // Takes the other's texts where they are not empty, and always its duration.
    void updateFrom(const TrackMetadata& other);

    // The most bytes of a title, an artist or an album that the watch's
    // files hold: every entry of a playlist file holds its track's texts, and
    // a damaged library can name one long text in thousands of entries. Far
    // beyond a real title; a longer text is cut before the character that
    // would cross the bound.
    static constexpr std::size_t kLongestText = 512;
    // The part of the text that the watch's files hold.
    static std::string_view keptPart(const std::string& text);
    // Whether the watch's files hold the same for both: a text that differs
    // only past the bound reads the same on the watch.
    bool sameOnWatch(const TrackMetadata& other) const;
};

}  // namespace Music
