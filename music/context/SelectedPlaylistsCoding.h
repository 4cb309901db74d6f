#pragma once

#include <string>

// The form of one playlist identity inside the stored "SelectedPlaylists"
// value, whose pieces are joined with ";". An identity without ";" is stored
// as it is; one holding ";" (a playlist file whose path has one) is stored
// as Marker followed by the identity with "%" and ";" written as "%25" and
// "%3B". Identities begin with a machine identifier, never with Marker.
class SelectedPlaylistsCoding {
public:
    static constexpr char Marker = '\x01';

    static std::string encode(const std::string& identity);
    // A piece that does not begin with Marker is the identity itself.
    static std::string decode(const std::string& piece);
};
