#pragma once

#include "music/context/MVDeviceAutoConnectionController.h"
#include "toolkit/MVTimerScheduler.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MVMusicContext;
class MVMusicDeviceManager;
class MVPlaylistsSelection;

namespace Music {
class WorkerGate;
}

// The music window's automatic connection: while the watch is away it keeps
// trying to connect it, and once it has tried for three minutes it gives up,
// unless the watch went during a sync: the pending choices go and the
// retries stop. A give-up holds until there is news of the watch: an attempt
// under way when it gave up ends later, and its failure is no such news; an
// attempt begun after it is, and its failure starts the trying again.
class MVMusicWindowAutoConnection : public MVTimerSchedulerDelegate, public MVDeviceAutoConnectionControllerDelegate {
public:
    // Told when the automatic connection starts or stops running, on the
    // thread that made it (often a timer's or the device's).
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void autoConnectionStarted() = 0;
        virtual void autoConnectionStopped() = 0;
    };

    static constexpr uint32_t GiveUpIntervalMs = 180000;
    static constexpr int RetryIntervalMs = 15000;

    // Without a context nothing connects; the give-up timer runs on the
    // context's clock.
    MVMusicWindowAutoConnection(MVMusicContext* context, Delegate& delegate);
    // Stops first when still started.
    ~MVMusicWindowAutoConnection() override;

    MVMusicWindowAutoConnection(const MVMusicWindowAutoConnection&) = delete;
    MVMusicWindowAutoConnection& operator=(const MVMusicWindowAutoConnection&) = delete;

    // Starts trying unless the watch is connected, and tries at once; this
    // first start is not the delegate's news.
    void start();
    // Starts trying again while not running: another watch became current.
    void resume();
    // The watch was reported disconnected: starts trying again while not
    // running, unless it gave up and no news came since.
    void watchDisconnected();
    // News of the watch, after which a report of it disconnected starts the
    // trying again: it connected, or a refresh began, whose attempt may fail.
    void watchNews();
    // The watch was reported connecting: news once the give-up is complete,
    // when it can only be an attempt begun after it (a refresh, a sync, a
    // click); while the retries stop it may be their own last one.
    void watchConnecting();
    // Once this returns the controller and the timer call in no more: the
    // calls under way on other threads are waited for.
    void stop();

    bool isStarted() const { return started_; }
    const std::shared_ptr<MVTimerScheduler>& giveUpTimer() const { return giveUpTimer_; }

    void timerFired(MVTimerScheduler* timer) override;
    void autoConnectionStarted(MVDeviceAutoConnectionController* controller) override;
    void autoConnectionStopped(MVDeviceAutoConnectionController* controller) override;

private:
    // A give-up under way is complete: from here on an attempt is news.
    void completeGiveUp();

    Delegate& delegate_;
    const std::shared_ptr<MVMusicDeviceManager> deviceManager_;
    const std::shared_ptr<MVPlaylistsSelection> selection_;
    const std::shared_ptr<MVTimerScheduler> giveUpTimer_;
    const std::shared_ptr<MVDeviceAutoConnectionController> controller_;
    // The controller's and the timer's calls come on threads whose calls
    // those objects do not wait for when let go.
    const std::shared_ptr<Music::WorkerGate> gate_;
    std::atomic<bool> started_{false};
    // Whether a report of the watch disconnected starts the trying again.
    enum class Hold {
        // It does.
        None,
        // Giving up: the retries are being stopped.
        GivingUp,
        // Gave up, and no news of the watch came since.
        GaveUp,
    };
    std::atomic<Hold> hold_{Hold::None};
};
