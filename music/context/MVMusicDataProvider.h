#pragma once

#include "music/context/MVMusicDeviceService.h"
#include "music/library/ListenerSet.h"
#include "music/sync/devicedata/DeviceDataProvider.h"

#include <memory>
#include <mutex>

class MVMusicDataProvider;

class MVMusicDataProviderListener {
public:
    virtual ~MVMusicDataProviderListener() = default;
    virtual void deviceDataChanged(MVMusicDataProvider* provider) = 0;
};

// The latest data of the bound watch (its playlists and storage figures) for
// the music screens. Signing in or out clears it; losing the device keeps the
// last data, so the screens go on showing what they knew of a watch that
// dropped out.
//
// New data arrives on the device's run-loop thread while the screens read on
// the UI thread, so the data sits behind a lock of its own, never held while
// calling out.
class MVMusicDataProvider : public MVMusicDeviceService,
                            public Music::DeviceDataProvider::Listener,
                            public std::enable_shared_from_this<MVMusicDataProvider> {
public:
    MVMusicDataProvider() = default;

    void start() override;
    void stop() override;

    std::shared_ptr<const Music::DeviceData> deviceData();

    void addListener(MVMusicDataProviderListener* listener);
    void removeListener(MVMusicDataProviderListener* listener);

    void deviceDataChanged(const std::shared_ptr<Music::DeviceDataProvider>& provider) override;

protected:
    void bound(const std::shared_ptr<Music::MovaroMusicDevice>& device) override;
    void unbound(const std::shared_ptr<Music::MovaroMusicDevice>& device) override;

private:
    // Tells the listeners when the pointer is a new one. Data from a provider
    // counts only while it is the attached one.
    void setDeviceData(const std::shared_ptr<const Music::DeviceData>& data,
                       const Music::DeviceDataProvider* from = nullptr);
    void detach();

    std::mutex dataMutex_;
    std::shared_ptr<const Music::DeviceData> deviceData_;
    std::shared_ptr<Music::DeviceDataProvider> deviceDataProvider_;
    // The provider whose changes count; one let go may still be telling.
    const Music::DeviceDataProvider* attached_ = nullptr;

    Music::ListenerSet<MVMusicDataProviderListener> listeners_;
};
