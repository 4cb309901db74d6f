/*
 * Converts the ticked and unticked playlists to a list of pieces and back. Escaping keeps ";" out
 * of the pieces, since they are later joined with it, and a piece's leading marks tell the decoder
 * which set it belongs to and whether a folder precedes the identity.
 */
#include "music/context/SelectedPlaylistsCoding.h"

std::string SelectedPlaylistsCoding::escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '%')
            escaped += "%25";
        else if (c == ';')
            escaped += "%3B";
        else if (c == Copy)
            escaped += "%03";
        else
            escaped += c;
    }
    return escaped;
}

// One pass from left to right, starting after any leading marks, so that nothing is decoded twice:
// "%253B" gives "%3B", not ";". A cut-off "%2" at the end matches no sequence and stays as it is.
std::string SelectedPlaylistsCoding::unescape(const std::string& text, size_t from) {
    std::string plain;
    for (size_t i = from; i < text.size(); ++i) {
        if (text.compare(i, 3, "%25") == 0) {
            plain += '%';
            i += 2;
        } else if (text.compare(i, 3, "%3B") == 0) {
            plain += ';';
            i += 2;
        } else if (text.compare(i, 3, "%03") == 0) {
            plain += Copy;
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// An identity with "%" but no ";" needs no escaping, as decode() leaves a piece without Marker
// untouched.
std::string SelectedPlaylistsCoding::encode(const std::string& identity) {
    if (identity.find(';') == std::string::npos)
        return identity;
    return Marker + escape(identity);
}

std::string SelectedPlaylistsCoding::decode(const std::string& piece) {
    if (piece.empty() || piece[0] != Marker)
        return piece;
    return unescape(piece, 1);
}

std::vector<std::string> SelectedPlaylistsCoding::encodeChoices(const std::set<std::string>& selected,
                                                                const std::set<std::string>& deselected,
                                                                const UntickedCopies& untickedCopies) {
    std::vector<std::string> pieces;
    pieces.reserve(1 + selected.size() + deselected.size());
    // Keeps holdsUnticks true on reading even when both sets are empty; decodeChoices() then drops
    // the piece for its empty identity.
    pieces.emplace_back(1, Untick);
    for (const std::string& identity : selected)
        pieces.push_back(encode(identity));
    for (const std::string& identity : deselected) {
        const auto copy = untickedCopies.find(identity);
        if (copy == untickedCopies.end() || copy->second.empty())
            pieces.push_back(Untick + encode(identity));
        else
            pieces.push_back(Untick + (Copy + escape(copy->second)) + Copy + encode(identity));
    }
    return pieces;
}

SelectedPlaylistsCoding::Choices SelectedPlaylistsCoding::decodeChoices(const std::vector<std::string>& pieces) {
    Choices choices;
    for (const std::string& piece : pieces) {
        const bool untick = !piece.empty() && piece[0] == Untick;
        choices.holdsUnticks = choices.holdsUnticks || untick;
        size_t at = untick ? 1 : 0;
        std::string copy;
        if (untick && piece.size() > 1 && piece[1] == Copy) {
            // The folder holds no bare mark: it ends at the next one.
            const size_t end = piece.find(Copy, 2);
            // Without the closing mark the folder cannot be told from the identity, so the piece
            // is dropped, though it has already set holdsUnticks.
            if (end == std::string::npos)
                continue;
            copy = unescape(piece.substr(0, end), 2);
            at = end + 1;
        }
        const std::string identity = decode(piece.substr(at));
        if (identity.empty())
            continue;
        (untick ? choices.deselected : choices.selected).insert(identity);
        if (!copy.empty())
            choices.untickedCopies[identity] = copy;
    }
    // Done after all pieces are read, so that their order does not matter. The noted copy goes
    // too, leaving copies for deselected identities only.
    for (const std::string& identity : choices.selected) {
        choices.deselected.erase(identity);
        choices.untickedCopies.erase(identity);
    }
    return choices;
}
