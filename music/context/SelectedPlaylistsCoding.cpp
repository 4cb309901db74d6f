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

std::vector<std::string> SelectedPlaylistsCoding::encodeChoices(const std::set<std::string>& selected,
                                                                const std::set<std::string>& deselected) {
    std::vector<std::string> pieces;
    pieces.reserve(1 + selected.size() + deselected.size());
    pieces.emplace_back(1, Untick);
    for (const std::string& identity : selected)
        pieces.push_back(encode(identity));
    for (const std::string& identity : deselected)
        pieces.push_back(Untick + encode(identity));
    return pieces;
}

SelectedPlaylistsCoding::Choices SelectedPlaylistsCoding::decodeChoices(const std::vector<std::string>& pieces) {
    Choices choices;
    for (const std::string& piece : pieces) {
        const bool untick = !piece.empty() && piece[0] == Untick;
        choices.holdsUnticks = choices.holdsUnticks || untick;
        const std::string identity = decode(untick ? piece.substr(1) : piece);
        if (identity.empty())
            continue;
        (untick ? choices.deselected : choices.selected).insert(identity);
    }
    for (const std::string& identity : choices.selected)
        choices.deselected.erase(identity);
    return choices;
}
