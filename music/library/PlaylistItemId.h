#pragma once

#include <cstdint>
#include <string>

namespace Music {

// The id of one playlist entry: unique within the playlist and stable across
// rebuilds from the same entries. Its text is counter ":" key.
struct PlaylistItemId {
    // What the entry refers to (the item key).
    std::string key;
    // 0 for the first entry with this key, 1 for its second occurrence, ...
    uint64_t counter = 0;
    std::string text;

    PlaylistItemId() = default;
    PlaylistItemId(std::string key, uint64_t counter);

    // Recomputes text; call it after changing key or counter.
    void update();
};

}  // namespace Music
