#pragma once

#include "music/library/Playlist.h"
#include "music/library/PlaylistItem.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Music {

// A playlist with its entries. T is the shared pointer to const of its track
// class (LocalTrack or RemoteTrack).
template <class T>
class PlaylistWithContent : public Playlist {
public:
    using TrackClass = std::remove_const_t<typename T::element_type>;
    using Item = PlaylistItem<TrackClass>;
    using ItemPtr = std::shared_ptr<Item>;

    class Builder;

    // The id the next entry with this key gets.
    PlaylistItemId makeUniqueItemId(const std::string& key) const;
    // Appends an entry; the same track object added again gives its first item
    // and changes nothing.
    ItemPtr addItem(const std::string& key, const T& track);
    ItemPtr itemForId(const std::string& idText) const;
    ItemPtr itemForTrack(const T& track) const;

    // Sum of the durations of the valid tracks, each occurrence counted; 0
    // (unknown) when the sum is below 0 or beyond an int, which no real
    // playlist reaches.
    int duration() const override;

    // Every entry, in playlist order.
    std::vector<ItemPtr> items;
    // The non-empty tracks of the entries, in the order they were added.
    std::vector<T> tracks;
    // Position in items of the entry that holds a track object.
    std::map<T, int, std::owner_less<T>> trackPositions;
    // Position in items of the entry with a given id text.
    std::map<std::string, int> idPositions;
    // The counter after the last one an entry with this key got: every lower
    // counter of the key is taken, so the search for a free id starts here.
    std::map<std::string, uint64_t> nextCounters;
    // What a built playlist that never grows keeps instead of the three maps
    // above, which compactPositions() empties: the positions in items ordered
    // as the keys of idPositions and of trackPositions are.
    std::vector<int> idOrder;
    std::vector<int> trackOrder;

    // Trades the maps for the orders. A large library has hundreds of
    // thousands of entries, and a map node with its copy of the id text costs
    // many times a position; the lookups stay logarithmic. No entry may be
    // added afterwards.
    void compactPositions();

private:
    // -1 when no entry has the id, or holds the track object.
    int positionOfId(const std::string& idText) const;
    int positionOfTrack(const T& track) const;
};

// Reaches the content of the playlist under construction.
template <class T>
class PlaylistWithContent<T>::Builder : public Playlist::Builder {
public:
    std::shared_ptr<PlaylistWithContent<T>> content() {
        return std::static_pointer_cast<PlaylistWithContent<T>>(playlist());
    }
};

template <class T>
PlaylistItemId PlaylistWithContent<T>::makeUniqueItemId(const std::string& key) const {
    const auto next = nextCounters.find(key);
    PlaylistItemId id(key, next == nextCounters.end() ? 0 : next->second);
    while (positionOfId(id.text) >= 0) {
        ++id.counter;
        id.update();
    }
    return id;
}

template <class T>
typename PlaylistWithContent<T>::ItemPtr PlaylistWithContent<T>::addItem(const std::string& key, const T& track) {
    if (track) {
        const int found = positionOfTrack(track);
        if (found >= 0)
            return items[found];
    }
    auto item = std::make_shared<Item>();
    item->id = makeUniqueItemId(key);
    item->track = track;
    items.push_back(item);
    const int position = static_cast<int>(items.size()) - 1;
    idPositions[item->id.text] = position;
    nextCounters[key] = item->id.counter + 1;
    if (track) {
        tracks.push_back(track);
        trackPositions[track] = position;
    }
    return item;
}

template <class T>
typename PlaylistWithContent<T>::ItemPtr PlaylistWithContent<T>::itemForId(const std::string& idText) const {
    const int found = positionOfId(idText);
    return found < 0 ? ItemPtr() : items[found];
}

template <class T>
typename PlaylistWithContent<T>::ItemPtr PlaylistWithContent<T>::itemForTrack(const T& track) const {
    if (!track)
        return ItemPtr();
    const int found = positionOfTrack(track);
    return found < 0 ? ItemPtr() : items[found];
}

template <class T>
void PlaylistWithContent<T>::compactPositions() {
    idOrder.clear();
    idOrder.reserve(idPositions.size());
    for (const auto& entry : idPositions)
        idOrder.push_back(entry.second);
    trackOrder.clear();
    trackOrder.reserve(trackPositions.size());
    for (const auto& entry : trackPositions)
        trackOrder.push_back(entry.second);
    idPositions.clear();
    trackPositions.clear();
    nextCounters.clear();
}

template <class T>
int PlaylistWithContent<T>::positionOfId(const std::string& idText) const {
    if (idOrder.empty()) {
        const auto found = idPositions.find(idText);
        return found == idPositions.end() ? -1 : found->second;
    }
    const auto found =
        std::lower_bound(idOrder.begin(), idOrder.end(), idText,
                         [this](int position, const std::string& text) { return items[position]->id.text < text; });
    return found != idOrder.end() && items[*found]->id.text == idText ? *found : -1;
}

template <class T>
int PlaylistWithContent<T>::positionOfTrack(const T& track) const {
    if (trackOrder.empty()) {
        const auto found = trackPositions.find(track);
        return found == trackPositions.end() ? -1 : found->second;
    }
    const auto found = std::lower_bound(trackOrder.begin(), trackOrder.end(), track,
                                        [this](int position, const T& wanted) {
                                            return items[position]->track.owner_before(wanted);
                                        });
    return found != trackOrder.end() && !track.owner_before(items[*found]->track) ? *found : -1;
}

template <class T>
int PlaylistWithContent<T>::duration() const {
    // Far more tracks than a playlist holds still fit in 64 bits.
    int64_t total = 0;
    for (const T& track : tracks) {
        if (!track->isInvalid())
            total += track->metadata.duration;
    }
    if (total < 0 || total > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(total);
}

}  // namespace Music
