#pragma once

#include "music/library/MVMusicService.h"

#include <memory>
#include <mutex>

namespace Music {
class MovaroMusicDevice;
}

// Base of the music services that work with the current watch device. The
// music context binds them to the device manager's device while the user is
// signed in.
class MVMusicDeviceService : public MVMusicService {
public:
    // Binds the service to the device, or unbinds it for none: the old device
    // is handed to unbound, then the new one to bound, both under the
    // service's recursive mutex. The device already bound changes nothing,
    // and a service that is not started takes no new device.
    void setDevice(const std::shared_ptr<Music::MovaroMusicDevice>& device);

    std::shared_ptr<Music::MovaroMusicDevice> device();

protected:
    virtual void bound(const std::shared_ptr<Music::MovaroMusicDevice>& device) = 0;
    virtual void unbound(const std::shared_ptr<Music::MovaroMusicDevice>& device) = 0;

    // Guards the device; derived services may take it around their own
    // members too.
    std::recursive_mutex& deviceMutex() { return deviceMutex_; }

private:
    std::recursive_mutex deviceMutex_;
    std::shared_ptr<Music::MovaroMusicDevice> device_;
};
