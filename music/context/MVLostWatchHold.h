#pragma once

#include "music/context/MVMusicDeviceListener.h"
#include "music/device/MovaroMusicDevice.h"

#include <memory>
#include <mutex>

namespace Music {
class SyncServiceResult;
}

// Holds the sync back after a run that lost the watch, until the device has
// reached the watch again. The sync service tells its listeners in no set
// order, so the run's end may be heard before the device has taken the loss
// and while the screens still see the watch connected. A run started then
// would find the lost run's library still read, count the watch as reached
// without asking it, reserve room again and fail at once, over and over; the
// automatic connection is what finds a watch that went away, at its own
// pace. The hold follows the device's changes: once the device has left the
// connected state after the loss, the device connected again releases it.
class MVLostWatchHold : public MVMusicDeviceListenerDelegate, public std::enable_shared_from_this<MVLostWatchHold> {
public:
    static std::shared_ptr<MVLostWatchHold> create();

    MVLostWatchHold(const MVLostWatchHold&) = delete;
    MVLostWatchHold& operator=(const MVLostWatchHold&) = delete;

    // Follows the device's changes from now on; a hold on another device is
    // forgotten.
    void attach(const std::shared_ptr<Music::MovaroMusicDevice>& device);
    // Stops following the device and forgets the hold.
    void detach();

    // A run on the attached device ended with the result: a lost watch holds
    // the sync back, any other result releases it.
    void runFinished(const std::shared_ptr<const Music::SyncServiceResult>& result);
    bool holds();

    void deviceStatusChanged(const std::shared_ptr<Music::MovaroMusicDevice>& device,
                             const Music::MovaroMusicDevice::State& oldState,
                             const Music::MovaroMusicDevice::State& newState) override;

private:
    enum class Hold {
        None,
        // The run lost the watch; the device may still report it connected.
        Lost,
        // The device has reported the watch gone since.
        Away,
    };

    MVLostWatchHold() = default;

    // Moves the hold on by the device's state; called under the lock.
    void follow(const Music::MovaroMusicDevice::State& deviceState);

    std::mutex mutex_;
    Hold hold_ = Hold::None;
    MVMusicDeviceListener listener_;
};
