#include "music/context/MVMusicDataProvider.h"

#include "music/device/MovaroMusicDevice.h"
#include "toolkit/MVScopedRecursiveLock.h"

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
    MVScopedRecursiveLock lock(deviceMutex());
    detach();
    deviceDataProvider_ = device->deviceDataProvider();
    if (!deviceDataProvider_)
        return;
    {
        std::lock_guard<std::mutex> dataLock(dataMutex_);
        attached_ = deviceDataProvider_.get();
    }
    deviceDataProvider_->addListener(shared_from_this());
    setDeviceData(deviceDataProvider_->deviceData());
}

void MVMusicDataProvider::unbound(const std::shared_ptr<Music::MovaroMusicDevice>& /*device*/) {
    MVScopedRecursiveLock lock(deviceMutex());
    detach();
}

void MVMusicDataProvider::setDeviceData(const std::shared_ptr<const Music::DeviceData>& data,
                                        const Music::DeviceDataProvider* from) {
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        if ((from && from != attached_) || data == deviceData_)
            return;
        deviceData_ = data;
    }
    listeners_.notify([this](MVMusicDataProviderListener* listener) { listener->deviceDataChanged(this); });
}

void MVMusicDataProvider::detach() {
    MVScopedRecursiveLock lock(deviceMutex());
    {
        std::lock_guard<std::mutex> dataLock(dataMutex_);
        attached_ = nullptr;
    }
    if (!deviceDataProvider_)
        return;
    // The provider holds its listeners strongly, so this object lives on
    // until it is detached here (the context unbinds every device service
    // before it goes).
    deviceDataProvider_->removeListener(shared_from_this());
    deviceDataProvider_.reset();
}
