/*
 * Decides which iTunes playlists are offered and resolves their item ids to shared tracks.
 * create() runs its checks on the dictionary first and logs the reason for each refusal after the
 * empty check, so no track is looked up for a refused playlist. Flags are read through flagOf(),
 * which keeps a missing key apart from an unreadable value.
 */
#include "music/library/MVITunesPlaylist.h"

#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"
#include "toolkit/WholeNumber.h"

#include <set>

namespace {

constexpr const char* kITunesPlaylistTag = "MVITunesPlaylist";

// The special playlists (music, movies, podcasts ...) that are still offered.
const std::set<long long>& acceptedDistinguishedKinds() {
    static const std::set<long long> kinds{200, 201, 202, 203, 204, 206};
    return kinds;
}

// NoFlag stands for a key that is present with text that is neither true nor false.
enum class Flag { Absent, True, False, NoFlag };

Flag flagOf(const MVITunesPlaylist::Dictionary& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end())
        return Flag::Absent;
    const std::string& text = it->second;
    if (MovaroWinToolkit::EqualsIgnoringAsciiCase(text, "true") || text == "1" || text == "+1")
        return Flag::True;
    if (MovaroWinToolkit::EqualsIgnoringAsciiCase(text, "false") || text == "0" || text == "+0" || text == "-0")
        return Flag::False;
    return Flag::NoFlag;
}

}  // namespace

std::unique_ptr<MVITunesPlaylist> MVITunesPlaylist::create(const TrackTable& tracks,
                                                           const Dictionary& dictionary,
                                                           const std::vector<std::string>& itemIds) {
    if (dictionary.empty())
        return nullptr;

    const auto name = dictionary.find("Name");
    logDebugFormat("[%s] Building playlist: %s", kITunesPlaylistTag,
                   name == dictionary.end() ? "Unknown playlist name" : name->second.c_str());

    const auto id = dictionary.find("Playlist Persistent ID");
    if (id == dictionary.end() || id->second.empty() || id->second.size() > MVITunesTrack::kLongestPersistentId) {
        logDebugFormat("[%s] Skip: invalid id", kITunesPlaylistTag);
        return nullptr;
    }
    if (flagOf(dictionary, "Master") == Flag::True) {
        logDebugFormat("[%s] Skip: master playlist", kITunesPlaylistTag);
        return nullptr;
    }
    // A missing key counts as visible, but unreadable text hides the playlist. "Master" and
    // "Folder" work the other way: only a clear true excludes.
    const Flag visible = flagOf(dictionary, "Visible");
    if (visible != Flag::Absent && visible != Flag::True) {
        logDebugFormat("[%s] Skip: invisible", kITunesPlaylistTag);
        return nullptr;
    }
    if (flagOf(dictionary, "Folder") == Flag::True) {
        logDebugFormat("[%s] Skip: folder", kITunesPlaylistTag);
        return nullptr;
    }
    // A missing or unparsable kind passes. A number must be in the accepted set: 204 passes, 205
    // is refused.
    const auto kind = dictionary.find("Distinguished Kind");
    long long kindNumber = 0;
    if (kind != dictionary.end() && MovaroWinToolkit::WholeNumber::parse(kind->second, kindNumber) &&
        acceptedDistinguishedKinds().count(kindNumber) == 0) {
        logDebugFormat("[%s] Skip: invalid distinguished kind (%lld)", kITunesPlaylistTag, kindNumber);
        return nullptr;
    }

    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<MVITunesPlaylist> playlist(new MVITunesPlaylist());
    playlist->persistentId = id->second;
    if (name != dictionary.end())
        playlist->name_ = name->second;
    for (const std::string& itemId : itemIds) {
        const auto track = tracks.find(itemId);
        // Ids without a track in the table are dropped, so a playlist can end up shorter than its
        // item list or even empty. A repeated id is kept at each position, and all its entries
        // point to one track object.
        if (track != tracks.end())
            playlist->tracks_.push_back(track->second);
    }
    return playlist;
}
