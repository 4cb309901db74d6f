/*
 * Reorders the given list in place: each playlist is paired with its sort keys, the pairs are
 * sorted, and the playlists are written back in the new order.
 */
#include "music/context/MVAllPlaylistsTableOrder.h"

#include "music/library/PlaylistSourceType.h"

#include <algorithm>
#include <cstdint>
#include <locale>

namespace {

// A playlist with its sort keys worked out once, not at every comparison.
struct Keyed {
    std::shared_ptr<MVUniversalPlaylist> playlist;
    bool database = false;
    int64_t creationTime = 0;
    std::string upperName;
    std::string name;
    std::string identity;
};

Keyed keyed(const std::shared_ptr<MVUniversalPlaylist>& playlist, const std::locale& locale) {
    Keyed result;
    result.playlist = playlist;
    const auto& local = playlist->mergedPlaylist()->local;
    // A playlist with no local side counts as not database and keeps creation time 0.
    result.database = local && local->description.sourceType == Music::PlaylistSourceType::Database;
    if (local)
        result.creationTime = local->description.creationTime;
    result.name = playlist->name();
    result.upperName = result.name;
    for (char& c : result.upperName)
        c = std::toupper(c, locale);
    result.identity = playlist->identity();
    return result;
}

bool before(const Keyed& a, const Keyed& b) {
    if (a.database != b.database)
        return a.database;
    // Creation time decides only between two database playlists: one made at 200 goes before one
    // made at 100. Equal times, and playlists of other sources, fall through to the name.
    if (a.database && a.creationTime != b.creationTime)
        return a.creationTime > b.creationTime;
    // std::string compares its characters as unsigned bytes.
    const int upper = a.upperName.compare(b.upperName);
    if (upper != 0)
        return upper < 0;
    // Reached when names differ at most in case: "MIX" goes before "Mix", as 'I' (73) is below 'i'
    // (105).
    const int exact = a.name.compare(b.name);
    if (exact != 0)
        return exact < 0;
    // std::sort doesn't keep the order of equal elements, so identity settles playlists with the
    // same name.
    return a.identity < b.identity;
}

}  // namespace

void MVAllPlaylistsTableOrder::sort(MVAllPlaylistsInfo::Playlists& playlists) {
    const std::locale locale;
    std::vector<Keyed> keys;
    keys.reserve(playlists.size());
    for (const auto& playlist : playlists)
        keys.push_back(keyed(playlist, locale));
    std::sort(keys.begin(), keys.end(), before);
    for (size_t i = 0; i < keys.size(); ++i)
        playlists[i] = keys[i].playlist;
}
