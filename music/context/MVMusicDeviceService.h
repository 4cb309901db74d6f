#pragma once

#include "music/library/MVMusicService.h"
#include "toolkit/AnnouncingMutex.h"

#include <memory>

namespace Music {
class MovaroMusicDevice;
}

// Base of the music services that work with the current watch device. The
// music context binds them to the device manager's device while the user is
// signed in.
class MVMusicDeviceService : public MVMusicService {
public:
    // Binds the service to the device, or unbinds it for none: the old device
    // is handed to unbound, then the new one to bound. Both are called in the
    // order of the changes and without the service's lock held, since they
    // tell listeners; a change made while another thread is still handing
    // over an earlier one is handed over by that thread. The device already
    // bound changes nothing, and a service that is not started takes no new
    // device.
    void setDevice(const std::shared_ptr<Music::MovaroMusicDevice>& device);

    std::shared_ptr<Music::MovaroMusicDevice> device();

protected:
    virtual void bound(const std::shared_ptr<Music::MovaroMusicDevice>& device) = 0;
    virtual void unbound(const std::shared_ptr<Music::MovaroMusicDevice>& device) = 0;

private:
    MV::AnnouncingMutex deviceMutex_;
    std::shared_ptr<Music::MovaroMusicDevice> device_;
};
