/*
 * Checks which error the music window shows for a given state of the watch and of the last sync,
 * and which errors count as the watch being away. The policy is called as plain functions on a
 * State value, so no device or window is needed. The state() helper fills that value, and a table
 * pairs each state with the expected error.
 */
#include "music/context/window/MVMusicErrorPolicy.h"

#include <gtest/gtest.h>

namespace {

using Device = Music::MovaroMusicDevice::State;

struct ErrorCase {
    const char* name;
    MVMusicErrorPolicy::State state;
    MVMusicErrorCode expected;
};

// The defaults describe a sync that did not run out of space, no storage reading since and no
// error showing, so a case spells out just what differs.
MVMusicErrorPolicy::State state(MVMusicDeviceConnectionState connection, MVMusicDeviceError error,
                                bool outOfSpace = false, bool storageRead = false,
                                MVMusicErrorCode current = MVMusicErrorNone) {
    MVMusicErrorPolicy::State result;
    result.connectionState = connection;
    result.connectionError = error;
    result.lastSyncOutOfSpace = outOfSpace;
    result.storageReadSinceLastSync = storageRead;
    result.currentError = current;
    return result;
}

TEST(MusicErrorPolicyTest, TheWatchAwayOrFullGivesTheWindowsError) {
    const MVMusicErrorCode Full = MVMusicErrorStorageFull;
    // The connection is judged before storage: a full watch that is away shows as disconnected.
    // While connected, a storage reading since the sync clears the full error only if it is
    // already showing. With the same two flags and no current error, full is still reported, so
    // the user gets to see it once.
    const ErrorCase cases[] = {
        {"connected after a good sync", state(Device::Connected, Device::None), MVMusicErrorNone},
        {"connected after a sync out of room", state(Device::Connected, Device::None, true), Full},
        {"full while the figures are the sync's", state(Device::Connected, Device::None, true, false, Full), Full},
        {"full goes once the figures are read again", state(Device::Connected, Device::None, true, true, Full),
         MVMusicErrorNone},
        {"figures read again do not hide a new full", state(Device::Connected, Device::None, true, true), Full},
        // Whether the automatic connection still tries it or gave up.
        {"away", state(Device::Disconnected, Device::RefreshFailed), MVMusicErrorWatchDisconnected},
        {"connecting", state(Device::Connecting, Device::None), MVMusicErrorWatchDisconnected},
        {"away after a failed sync", state(Device::Disconnected, Device::SyncFailed),
         MVMusicErrorTransferInterrupted},
        {"a full watch away shows it away", state(Device::Disconnected, Device::None, true, false, Full),
         MVMusicErrorWatchDisconnected},
    };
    for (const ErrorCase& errorCase : cases)
        EXPECT_EQ(errorCase.expected, MVMusicErrorPolicy::currentError(errorCase.state)) << errorCase.name;
}

TEST(MusicErrorPolicyTest, OnlyTheWatchAwayHoldsTheListsBack) {
    EXPECT_FALSE(MVMusicErrorPolicy::isWatchAway(MVMusicErrorNone));
    EXPECT_TRUE(MVMusicErrorPolicy::isWatchAway(MVMusicErrorWatchDisconnected));
    // An interrupted transfer counts as away too, since currentError gives it for a disconnected
    // watch after a failed sync. A full watch is still connected.
    EXPECT_TRUE(MVMusicErrorPolicy::isWatchAway(MVMusicErrorTransferInterrupted));
    EXPECT_FALSE(MVMusicErrorPolicy::isWatchAway(MVMusicErrorStorageFull));
}

}  // namespace
