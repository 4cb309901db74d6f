/*
 * Picks, among files that hold the same playlist, the one that stays. add() weighs each copy
 * against the best so far and puts the loser's file in extra_, so the result for equal copies
 * depends on the order of the calls.
 */
#include "music/sync/watchlibrary/DuplicatePlaylists.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace Music {

bool DuplicatePlaylists::namesOnePlaylist(const PlaylistIdentity& identity) {
    // A database playlist is named by its id; "database" alone names the
    // store of all of them.
    return identity.isValid() && !(identity.sourceId.empty() && identity.sourceLocation == "database");
}

std::string DuplicatePlaylists::keyOf(const std::string& file, const RemotePlaylist& playlist) {
    return namesOnePlaylist(playlist.description.identity) ? playlist.description.identity.text : file;
}

bool DuplicatePlaylists::outranks(const Copy& a, const Copy& b) {
    // Compared field by field, the first difference deciding: an original unnamed copy with 3
    // tracks present beats a new named one with 10. The strict comparison leaves equal copies with
    // the one added first.
    return std::make_tuple(a.original, a.named, a.present) > std::make_tuple(b.original, b.named, b.present);
}

void DuplicatePlaylists::add(const std::string& file, const RemotePlaylist& playlist, bool named, bool newCopy) {
    if (!namesOnePlaylist(playlist.description.identity))
        return;
    Copy copy;
    copy.file = file;
    copy.original = !newCopy;
    copy.named = named;
    copy.present =
        size_t(std::count_if(playlist.tracks.begin(), playlist.tracks.end(), [](const RemoteTrackPtr& track) {
            return track && track->state == RemoteTrack::Present;
        }));
    const auto inserted = kept_.emplace(playlist.description.identity.text, copy);
    if (inserted.second)
        return;
    Copy& kept = inserted.first->second;
    if (outranks(copy, kept)) {
        extra_.push_back(kept.file);
        kept = std::move(copy);
    } else {
        extra_.push_back(file);
    }
}

std::vector<std::string> DuplicatePlaylists::extra() const {
    // Losers are not gathered in path order: if b loses to a and then c beats a, extra_ holds b,
    // a.
    std::vector<std::string> sorted = extra_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace Music
