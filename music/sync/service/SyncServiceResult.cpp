/*
 * Builds the record of how a run ended, deriving the status and error kind from one optional error
 * code so that the two agree, and tells whether the run left playlists short.
 */
#include "music/sync/service/SyncServiceResult.h"

#include "music/sync/devicedata/DeviceData.h"
#include "music/sync/devicedata/RefreshServiceResult.h"
#include "music/sync/engine/SyncError.h"

#include <utility>

namespace Music {

std::shared_ptr<const SyncServiceResult> SyncServiceResult::create(int stage,
                                                                   const std::shared_ptr<const DeviceData>& data,
                                                                   const std::optional<int>& error,
                                                                   std::vector<std::string> unreadFolders) {
    return std::make_shared<const SyncServiceResult>(stage, data ? data->storageInfo : nullptr, error,
                                                     std::move(unreadFolders));
}

// Inside the initializers the names mean the parameters, which are moved into the const members of
// the same name.
SyncServiceResult::SyncServiceResult(int stage, std::shared_ptr<const StorageInfo> storageInfo,
                                     const std::optional<int>& error, std::vector<std::string> unreadFolders)
    : status(resultStatusFor(error)),
      errorKind(static_cast<int>(syncErrorKind(error))),
      stage(stage),
      storageInfo(std::move(storageInfo)),
      unreadFolders(std::move(unreadFolders)) {}

bool SyncServiceResult::leftPlaylistsShort() const {
    // All three must hold: a common error at stage 0 or 2, for example, answers false.
    return status == RefreshServiceResult::Failed && errorKind == static_cast<int>(SyncErrorKind::Common) &&
           stage == Operations;
}

}  // namespace Music
