#pragma once

#include <set>
#include <string>
#include <vector>

// The form of the user's pending choices inside the stored "SelectedPlaylists"
// value, whose pieces are joined with ";". One value holds both sets, so that
// one write stores a whole choice and no cut leaves a playlist named both
// ways, or an untick without its playlist's tick gone.
//
// A selected identity without ";" is a piece as it is; one holding ";" (a
// playlist file whose path has one) is Marker followed by the identity with
// "%" and ";" written as "%25" and "%3B". A deselected identity is Untick
// followed by its selected form. Identities begin with a machine identifier,
// never with either mark. The value written always holds a lone Untick piece:
// it tells this form from the older one, which held the selected set alone
// (the deselected set then lived in "DeselectedPlaylists").
class SelectedPlaylistsCoding {
public:
    static constexpr char Marker = '\x01';
    static constexpr char Untick = '\x02';

    struct Choices {
        std::set<std::string> selected;
        std::set<std::string> deselected;
        // The pieces hold the deselected set too (this form), not the
        // selected set alone (the older one).
        bool holdsUnticks = false;
    };

    static std::string encode(const std::string& identity);
    // A piece that does not begin with Marker is the identity itself.
    static std::string decode(const std::string& piece);

    static std::vector<std::string> encodeChoices(const std::set<std::string>& selected,
                                                  const std::set<std::string>& deselected);
    // Empty identities are left out. An identity named both ways is taken
    // for selected: a cut between the older form's two writes leaves that
    // after a tick of an unticked playlist, and a tick never deletes.
    static Choices decodeChoices(const std::vector<std::string>& pieces);
};
