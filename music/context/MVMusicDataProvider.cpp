/*
 * Holds the newest data of the bound device and tells the listeners when it is replaced. Binding
 * attaches to the device's provider and reads its current data; later changes arrive through
 * deviceDataChanged. Both paths, like start and stop, end in setDeviceData.
 */
#include "music/context/MVMusicDataProvider.h"

#include "music/device/MovaroMusicDevice.h"

void MVMusicDataProvider::start() {
    setDeviceData(nullptr);
}

void MVMusicDataProvider::stop() {
    setDeviceData(nullptr);
}

std::shared_ptr<const Music::DeviceData> MVMusicDataProvider::deviceData() {
    std::lock_guard<std::mutex> lock(dataMutex_);
    return deviceData_;
}

void MVMusicDataProvider::addListener(MVMusicDataProviderListener* listener) {
    listeners_.add(listener);
}

void MVMusicDataProvider::removeListener(MVMusicDataProviderListener* listener) {
    listeners_.remove(listener);
}

void MVMusicDataProvider::deviceDataChanged(const std::shared_ptr<Music::DeviceDataProvider>& provider) {
    if (provider)
        setDeviceData(provider->deviceData(), provider.get());
}

void MVMusicDataProvider::bound(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    detach();
    const std::shared_ptr<Music::DeviceDataProvider> provider = device->deviceDataProvider();
    if (!provider)
        return;
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        // Both fields are set before the listener is registered, so a change told straight after
        // registration already passes the check in setDeviceData.
        deviceDataProvider_ = provider;
        attached_ = provider.get();
    }
    // Registering comes before reading, so a change made between the two steps is not missed.
    provider->addListener(shared_from_this());
    setDeviceData(provider->deviceData());
}

void MVMusicDataProvider::unbound(const std::shared_ptr<Music::MovaroMusicDevice>& /*device*/) {
    detach();
}

void MVMusicDataProvider::setDeviceData(const std::shared_ptr<const Music::DeviceData>& data,
                                        const Music::DeviceDataProvider* from) {
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        // Calls without a source, from start, stop and bound, always count. Setting the pointer
        // already held tells nobody, so a start with no data stays silent.
        if ((from && from != attached_) || data == deviceData_)
            return;
        deviceData_ = data;
    }
    listeners_.notify([this](MVMusicDataProviderListener* listener) { listener->deviceDataChanged(this); });
}

void MVMusicDataProvider::detach() {
    std::shared_ptr<Music::DeviceDataProvider> provider;
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        attached_ = nullptr;
        // The swap takes the provider out under the lock so that removeListener can be called
        // without it; a second detach finds null and does nothing.
        provider.swap(deviceDataProvider_);
    }
    // The provider holds its listeners strongly, so this object lives on
    // until it is detached here (the context unbinds every device service
    // before it goes).
    if (provider)
        provider->removeListener(shared_from_this());
}
