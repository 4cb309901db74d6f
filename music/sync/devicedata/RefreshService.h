#pragma once

#include "music/sync/engine/BaseService.h"
#include "music/sync/engine/BaseServiceListener.h"
#include "music/sync/devicedata/DeviceData.h"
#include "music/sync/devicedata/RefreshServiceResult.h"
#include "toolkit/CancellationResult.h"

#include <memory>

namespace Music {

class MutableDeviceDataProvider;

// Reads the watch's music library and storage figures and publishes them as
// the device's data. Each run connects, opens a session, writes what an
// earlier job of the same burst left pending, reads the library again, brings
// the storage reservation up to date and publishes the new data before it
// ends with its result.
class RefreshService : public BaseService<BaseServiceListener, RefreshServiceResult> {
public:
    struct Status {
        State state;
        // Empty while no run has finished since the last start.
        std::shared_ptr<const RefreshServiceResult> result;
    };

    RefreshService(std::shared_ptr<ServiceRunLoop> runLoop, std::shared_ptr<MutableDeviceDataProvider> provider);

    // Schedules a run; true while one is scheduled or running.
    bool start();
    // A scheduled run ends cancelled at once; a running one at its next check.
    void cancel();
    Status status() const;

protected:
    void onStateChanged(State oldState, State newState) override;
    void run(const ServiceParams& params) override;

private:
    MV::CancellationResult checkCancel() const;

    const std::shared_ptr<MutableDeviceDataProvider> deviceDataProvider_;
    bool cancelRequested_ = false;
};

}  // namespace Music
