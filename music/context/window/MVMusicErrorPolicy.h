#pragma once

#include "music/context/MVMusicDeviceManager.h"
#include "music/context/MVMusicErrorsController.h"

// Which error the music window shows. While the watch is not connected it is
// away (after a failed sync, a transfer was interrupted), whether or not the
// automatic connection still tries it: a watch the retries gave up on must
// not look connected. While it is connected, a sync that ran out of the
// watch's room shows it full until the storage figures have been read again.
class MVMusicErrorPolicy {
public:
    struct State {
        MVMusicDeviceConnectionState connectionState = 0;
        MVMusicDeviceError connectionError = 0;
        // The sync manager's last result ran out of the watch's room.
        bool lastSyncOutOfSpace = false;
        // The data provider holds storage figures other than that result's.
        bool storageReadSinceLastSync = false;
        // The code shown now.
        MVMusicErrorCode currentError = MVMusicErrorNone;
    };

    static MVMusicErrorCode currentError(const State& state);
    // While the watch is away nothing is handed to the sync manager and no
    // refresh starts.
    static bool isWatchAway(MVMusicErrorCode code);
};
