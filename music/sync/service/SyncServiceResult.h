#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Music {

struct DeviceData;
class StorageInfo;

// How a sync run ended, never changed after it is made. Status and error
// kind follow the refresh results' rule; the stage tells where the run
// ended: 0 before any operation ran, 1 during or after the operations, 2 at
// the reload of the watch library with a communication error.
class SyncServiceResult {
public:
    enum Stage : int { Connection = 0, Operations = 1, Reload = 2 };

    // The storage figures are those of the device data, none without it.
    static std::shared_ptr<const SyncServiceResult> create(int stage, const std::shared_ptr<const DeviceData>& data,
                                                           const std::optional<int>& error,
                                                           std::vector<std::string> unreadFolders = {});

    SyncServiceResult(int stage, std::shared_ptr<const StorageInfo> storageInfo, const std::optional<int>& error,
                      std::vector<std::string> unreadFolders = {});

    // The run carried out what it could, but the watch, still reachable,
    // refused a file or a file could not be read: a common error during the
    // operations, the only way a run ends with one. The playlists whose
    // operations failed keep their choice.
    bool leftPlaylistsShort() const;

    const int status;
    const int errorKind;
    const int stage;
    const std::shared_ptr<const StorageInfo> storageInfo;
    // The playlist folders on the watch that the run's last reading could
    // not read: what they hold kept its place, but the run is not whole.
    const std::vector<std::string> unreadFolders;
};

}  // namespace Music
