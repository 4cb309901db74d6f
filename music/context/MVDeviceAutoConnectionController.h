#pragma once

#include "music/context/MVMusicDeviceManager.h"
#include "toolkit/MVTimerScheduler.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class MVDeviceAutoConnectionController;
class MVMusicContext;

class MVDeviceAutoConnectionControllerDelegate {
public:
    virtual ~MVDeviceAutoConnectionControllerDelegate() = default;
    virtual void autoConnectionStarted(MVDeviceAutoConnectionController* /*controller*/) {}
    virtual void autoConnectionStopped(MVDeviceAutoConnectionController* /*controller*/) {}
};

// Keeps trying to connect the context's current device while it is not
// connected: a retry waits on a one-shot timer of the context's clock, a
// device that starts connecting holds the timer, and a connected device stops
// the controller.
//
// The timer fires on a thread of its own and the device's changes arrive on
// the device's threads, so the timer is guarded; the lock is never held while
// the timer is cancelled or scheduled (both wait for a running callback).
class MVDeviceAutoConnectionController : public MVTimerSchedulerDelegate, public MVMusicDeviceManagerListener {
public:
    // Stopped, without a delegate.
    static std::shared_ptr<MVDeviceAutoConnectionController> create(MVMusicContext* context, int retryIntervalMs);

    MVDeviceAutoConnectionController(MVMusicContext* context, int retryIntervalMs);
    // Stops without telling the delegate, and waits for a call of the device
    // manager under way.
    ~MVDeviceAutoConnectionController() override;

    MVDeviceAutoConnectionController(const MVDeviceAutoConnectionController&) = delete;
    MVDeviceAutoConnectionController& operator=(const MVDeviceAutoConnectionController&) = delete;

    // Not owned; null clears it. Waits for the calls of the delegate under way
    // on other threads, so that once it returns the delegate it replaced may
    // go.
    void setDelegate(MVDeviceAutoConnectionControllerDelegate* delegate);

    // Whether started afterwards: false while the device is connected.
    bool start();
    void stop();
    // Tries at once; false when not started.
    bool connectNow();

    void timerFired(MVTimerScheduler* timer) override;
    void currentDeviceChanged(MVMusicDeviceManager* manager) override;
    void connectionStatusChanged(MVMusicDeviceManager* manager, MVMusicDeviceConnectionState oldState,
                                 MVMusicDeviceError oldError, MVMusicDeviceConnectionState newState,
                                 MVMusicDeviceError newError) override;

private:
    std::shared_ptr<MVTimerScheduler> currentTimer();
    std::shared_ptr<MVMusicDeviceManager> deviceManager() const;
    // Stops listening and drops the timer; true when the controller was
    // started.
    bool halt();
    void tryToConnect();
    void scheduleRetry();
    // Calls the delegate, if there is one, as one of the calls setDelegate
    // waits for.
    void tellDelegate(const std::function<void(MVDeviceAutoConnectionControllerDelegate&)>& call);

    MVMusicContext* const context_;
    const int retryIntervalMs_;

    std::mutex mutex_;
    MVDeviceAutoConnectionControllerDelegate* delegate_ = nullptr;
    // The threads calling the delegate, and the end of each call told.
    std::vector<std::thread::id> telling_;
    std::condition_variable told_;
    // Present while started.
    std::shared_ptr<MVTimerScheduler> timer_;
};
