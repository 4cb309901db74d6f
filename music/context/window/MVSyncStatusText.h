#pragma once

#include "music/sync/watchlibrary/UnreadFolders.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVAllPlaylistsInfo;

namespace Music {
class SyncServiceOperation;
}

// The one line under the music window's storage bar: the name of the
// watch's storage while no sync runs, with the first playlist folder there
// that could not be read and why, else the estimated transfer time, the
// playlist counter and the name of the playlist being sent.
class MVSyncStatusText {
public:
    using OperationPtr = std::shared_ptr<Music::SyncServiceOperation>;

    struct Inputs {
        bool syncing = false;
        OperationPtr currentOperation;
        OperationPtr lastFinishedOperation;
        OperationPtr nextPendingOperation;
        uint64_t totalUploads = 0;
        uint64_t finishedUploads = 0;
        // Seconds; negative while unknown.
        double remainingTime = -1;
        // Where the operation's playlist is looked up; may be empty.
        std::shared_ptr<const MVAllPlaylistsInfo> info;
        // The version name of the user's watch record, when there is one.
        std::optional<std::string> trackerVersion;
    };

    static std::string text(const Inputs& inputs);
    // "less than a minute", "%.0fm" or "%.0fh" of the remaining seconds;
    // empty when they are unknown.
    static std::string estimate(double remainingSeconds);
    // The first of the folders with why it could not be read, and how many
    // more there are; empty without folders.
    static std::string unreadFolders(const std::vector<Music::UnreadFolders::Folder>& folders);

private:
    static std::string syncingText(const Inputs& inputs);
};
