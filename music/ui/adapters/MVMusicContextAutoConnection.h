#pragma once

#include "music/context/MVDeviceAutoConnectionController.h"
#include "music/ui/base/MVMusicScreenContext.h"

#include <atomic>
#include <memory>

class MVMusicContext;

// The context's automatic connection as the screens use it. Whether it runs
// follows what the controller tells its delegate, since it also stops by
// itself once the watch is connected.
class MVMusicContextAutoConnection : public MVMusicScreenContext::AutoConnection,
                                     public MVDeviceAutoConnectionControllerDelegate {
public:
    MVMusicContextAutoConnection(MVMusicContext& context, int retryIntervalMs);
    ~MVMusicContextAutoConnection() override;

    MVMusicContextAutoConnection(const MVMusicContextAutoConnection&) = delete;
    MVMusicContextAutoConnection& operator=(const MVMusicContextAutoConnection&) = delete;

    bool start() override;
    // Forgets the delegate first, so that nothing reaches this object from
    // the controller's threads afterwards.
    void stop() override;
    bool connectNow() override;
    bool isRunning() override;

    void autoConnectionStarted(MVDeviceAutoConnectionController* controller) override;
    void autoConnectionStopped(MVDeviceAutoConnectionController* controller) override;

private:
    const std::shared_ptr<MVDeviceAutoConnectionController> controller_;
    std::atomic<bool> running_{false};
};
