/*
 * Works out the window's error from a snapshot of the connection and the last sync; it keeps
 * nothing between calls, so equal snapshots give equal codes.
 */
#include "music/context/window/MVMusicErrorPolicy.h"

MVMusicErrorCode MVMusicErrorPolicy::currentError(const State& state) {
    if (state.connectionState == Music::MovaroMusicDevice::State::Connected) {
        if (!state.lastSyncOutOfSpace)
            return MVMusicErrorNone;
        // The storage figures read again since that sync show whether the
        // watch is still full.
        return state.currentError == MVMusicErrorStorageFull && state.storageReadSinceLastSync
                   ? MVMusicErrorNone
                   : MVMusicErrorStorageFull;
    }
    // Any state but connected ends here, connecting included, so an attempt under way still counts
    // as the watch being away.
    return state.connectionError == Music::MovaroMusicDevice::State::SyncFailed ? MVMusicErrorTransferInterrupted
                                                                                : MVMusicErrorWatchDisconnected;
}

bool MVMusicErrorPolicy::isWatchAway(MVMusicErrorCode code) {
    return code == MVMusicErrorWatchDisconnected || code == MVMusicErrorTransferInterrupted;
}
