#pragma once

#include <map>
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
// "%", ";" and Copy written as "%25", "%3B" and "%03". A deselected identity
// is Untick followed by its selected form; one whose untick was for a copy in
// a folder of the watch has that folder between Untick and its selected form,
// written the same way and enclosed in Copy marks, so that the click stores
// both in its one write. Identities begin with a machine identifier, never
// with a mark. The value written always holds a lone Untick piece: it tells
// this form from the older one, which held the selected set alone (the
// deselected set then lived in "DeselectedPlaylists"). An untick stored
// before copies were noted reads as one that notes none.
class SelectedPlaylistsCoding {
public:
    static constexpr char Marker = '\x01';
    static constexpr char Untick = '\x02';
    static constexpr char Copy = '\x03';

    // Identity to the folder of the copy its untick was for.
    using UntickedCopies = std::map<std::string, std::string>;

    struct Choices {
        std::set<std::string> selected;
        std::set<std::string> deselected;
        // The deselected identities whose untick noted its copy.
        UntickedCopies untickedCopies;
        // The pieces hold the deselected set too (this form), not the
        // selected set alone (the older one).
        bool holdsUnticks = false;
    };

    static std::string encode(const std::string& identity);
    // A piece that does not begin with Marker is the identity itself.
    static std::string decode(const std::string& piece);

    // A copy noted for an identity not deselected is left out.
    static std::vector<std::string> encodeChoices(const std::set<std::string>& selected,
                                                  const std::set<std::string>& deselected,
                                                  const UntickedCopies& untickedCopies = {});
    // Empty identities are left out. An identity named both ways is taken
    // for selected: a cut between the older form's two writes leaves that
    // after a tick of an unticked playlist, and a tick never deletes.
    static Choices decodeChoices(const std::vector<std::string>& pieces);

private:
    static std::string escape(const std::string& text);
    static std::string unescape(const std::string& text, size_t from);
};
