/*
 * Holds a fixed copy of a sync operation's kind, text and track ids, so that lookups by key do not
 * depend on the operation itself.
 */
#include "music/library/MVUniversalPlaylistSyncOperation.h"

#include <utility>

std::shared_ptr<MVUniversalPlaylistSyncOperation> MVUniversalPlaylistSyncOperation::create(
    int kind, const std::set<std::string>& trackIds, const std::optional<std::string>& detail) {
    // A missing detail becomes an empty string here, so readers cannot tell it from an empty one.
    return std::shared_ptr<MVUniversalPlaylistSyncOperation>(
        new MVUniversalPlaylistSyncOperation(kind, trackIds, detail.value_or(std::string())));
}

MVUniversalPlaylistSyncOperation::MVUniversalPlaylistSyncOperation(int kind, const std::set<std::string>& trackIds,
                                                                   std::string detail)
    : kind_(kind), detail_(std::move(detail)), trackIds_(trackIds) {}

bool MVUniversalPlaylistSyncOperation::containsTrack(const std::string& key) const {
    return !key.empty() && trackIds_.count(key) != 0;
}
