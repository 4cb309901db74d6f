/*
 * Joins counter and key into the id text; the second "a" gives "1:a".
 */
#include "music/library/PlaylistItemId.h"

#include <utility>

namespace Music {

PlaylistItemId::PlaylistItemId(std::string key, uint64_t counter) : key(std::move(key)), counter(counter) {
    update();
}

void PlaylistItemId::update() {
    text = std::to_string(counter) + ":" + key;
}

}  // namespace Music
