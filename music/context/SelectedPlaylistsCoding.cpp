#include "music/context/SelectedPlaylistsCoding.h"

std::string SelectedPlaylistsCoding::encode(const std::string& identity) {
    if (identity.find(';') == std::string::npos)
        return identity;
    std::string piece(1, Marker);
    for (char c : identity) {
        if (c == '%')
            piece += "%25";
        else if (c == ';')
            piece += "%3B";
        else
            piece += c;
    }
    return piece;
}

std::string SelectedPlaylistsCoding::decode(const std::string& piece) {
    if (piece.empty() || piece[0] != Marker)
        return piece;
    std::string identity;
    for (size_t i = 1; i < piece.size(); ++i) {
        if (piece.compare(i, 3, "%25") == 0) {
            identity += '%';
            i += 2;
        } else if (piece.compare(i, 3, "%3B") == 0) {
            identity += ';';
            i += 2;
        } else {
            identity += piece[i];
        }
    }
    return identity;
}
