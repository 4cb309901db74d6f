/*
 * Runs a retry loop that counts as started while timer_ is set: start creates the timer and
 * listens to the device manager, and halt undoes both. A firing timer, a changed device and
 * connectNow all lead to tryToConnect. When connect returns false a retry is scheduled there;
 * otherwise the status changes that follow schedule the next retry or stop the loop. Methods work
 * on a copy of the timer taken under the lock and use it after the lock is released.
 */
#include "music/context/MVDeviceAutoConnectionController.h"

#include "music/context/MVMusicContext.h"

#include <algorithm>

std::shared_ptr<MVDeviceAutoConnectionController> MVDeviceAutoConnectionController::create(MVMusicContext* context,
                                                                                           int retryIntervalMs) {
    return std::make_shared<MVDeviceAutoConnectionController>(context, retryIntervalMs);
}

MVDeviceAutoConnectionController::MVDeviceAutoConnectionController(MVMusicContext* context, int retryIntervalMs)
    : context_(context), retryIntervalMs_(retryIntervalMs) {}

MVDeviceAutoConnectionController::~MVDeviceAutoConnectionController() {
    halt();
    // A stop under way on a device's thread (the watch connected) has taken
    // the timer already, and still runs in this object: waited for here.
    if (const std::shared_ptr<MVMusicDeviceManager> manager = deviceManager())
        manager->removeListener(this);
}

void MVDeviceAutoConnectionController::setDelegate(MVDeviceAutoConnectionControllerDelegate* delegate) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    // Set before the wait, which releases the mutex: a call that begins meanwhile picks up the new
    // delegate. With no call under way the wait ends at once.
    delegate_ = delegate;
    // A delegate that replaces itself from inside its own call is not waited
    // for.
    told_.wait(lock, [&] {
        return std::all_of(telling_.begin(), telling_.end(), [&](std::thread::id id) { return id == self; });
    });
}

bool MVDeviceAutoConnectionController::start() {
    const std::shared_ptr<MVMusicDeviceManager> manager = deviceManager();
    MVMusicDeviceConnectionState state;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second start gives true without telling the delegate again; a missing manager gives
        // false.
        if (timer_ || !manager)
            return timer_ != nullptr;
        state = manager->connectionState();
        if (state == Music::MovaroMusicDevice::State::Connected)
            return false;
        // The timer must be in place before listening begins, since the device callbacks do
        // nothing without one.
        timer_ = MVTimerScheduler::create(context_->clock());
        timer_->setDelegate(this);
    }
    manager->addListener(this);
    // A device already connecting gets no retry here; the status change that ends its attempt
    // schedules one or stops the controller.
    if (state == Music::MovaroMusicDevice::State::Disconnected)
        scheduleRetry();
    tellDelegate([this](MVDeviceAutoConnectionControllerDelegate& delegate) { delegate.autoConnectionStarted(this); });
    return true;
}

void MVDeviceAutoConnectionController::stop() {
    // halt gives true to only one of several callers at once, so the delegate hears of each stop
    // once.
    if (!halt())
        return;
    tellDelegate([this](MVDeviceAutoConnectionControllerDelegate& delegate) { delegate.autoConnectionStopped(this); });
}

bool MVDeviceAutoConnectionController::connectNow() {
    if (!currentTimer())
        return false;
    // The result tells that the controller was started, not that the attempt succeeded.
    tryToConnect();
    return true;
}

void MVDeviceAutoConnectionController::timerFired(MVTimerScheduler* timer) {
    const std::shared_ptr<MVTimerScheduler> own = currentTimer();
    // A late firing of a timer from an earlier start is ignored.
    if (own && own.get() == timer)
        tryToConnect();
}

void MVDeviceAutoConnectionController::currentDeviceChanged(MVMusicDeviceManager* /*manager*/) {
    if (currentTimer())
        tryToConnect();
}

void MVDeviceAutoConnectionController::connectionStatusChanged(MVMusicDeviceManager* /*manager*/,
                                                               MVMusicDeviceConnectionState /*oldState*/,
                                                               MVMusicDeviceError /*oldError*/,
                                                               MVMusicDeviceConnectionState newState,
                                                               MVMusicDeviceError /*newError*/) {
    switch (newState) {
    case Music::MovaroMusicDevice::State::Disconnected:
        scheduleRetry();
        break;
    case Music::MovaroMusicDevice::State::Connecting:
        // A retry still waiting would otherwise call connect in the middle of this attempt.
        if (std::shared_ptr<MVTimerScheduler> timer = currentTimer())
            timer->cancel();
        break;
    case Music::MovaroMusicDevice::State::Connected:
        stop();
        break;
    default:
        break;
    }
}

std::shared_ptr<MVTimerScheduler> MVDeviceAutoConnectionController::currentTimer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timer_;
}

std::shared_ptr<MVMusicDeviceManager> MVDeviceAutoConnectionController::deviceManager() const {
    return context_ ? context_->deviceManager() : nullptr;
}

bool MVDeviceAutoConnectionController::halt() {
    std::shared_ptr<MVTimerScheduler> timer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moving the timer out under the lock ends the started state and hands the timer to a
        // single caller.
        timer = std::move(timer_);
    }
    if (!timer)
        return false;
    if (std::shared_ptr<MVMusicDeviceManager> manager = deviceManager())
        manager->removeListener(this);
    // A thread that copied the timer earlier may still schedule it after the cancel; without its
    // delegate it no longer calls this object.
    timer->setDelegate(nullptr);
    timer->cancel();
    return true;
}

void MVDeviceAutoConnectionController::tryToConnect() {
    const std::shared_ptr<MVTimerScheduler> timer = currentTimer();
    if (!timer)
        return;
    // scheduleRetry leaves a waiting timer alone, so the old wait is dropped first. With a 5000 ms
    // interval, a connectNow that fails 2000 ms into the wait is followed by a full 5000 ms, not
    // the remaining 3000.
    timer->cancel();
    const std::shared_ptr<MVMusicDeviceManager> manager = deviceManager();
    const std::shared_ptr<Music::MovaroMusicDevice> device = manager ? manager->device() : nullptr;
    // No manager or no device is treated like a failed attempt, so the loop goes on until a device
    // appears.
    if (device && device->connect())
        return;
    scheduleRetry();
}

void MVDeviceAutoConnectionController::scheduleRetry() {
    const std::shared_ptr<MVTimerScheduler> timer = currentTimer();
    // Repeated disconnected reports don't push back a retry already waiting.
    if (timer && !timer->isScheduled())
        timer->schedule(static_cast<uint32_t>(retryIntervalMs_));
}

void MVDeviceAutoConnectionController::tellDelegate(
    const std::function<void(MVDeviceAutoConnectionControllerDelegate&)>& call) {
    const std::thread::id self = std::this_thread::get_id();
    MVDeviceAutoConnectionControllerDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!delegate_)
            return;
        // Reading the pointer and noting the thread under one lock leaves setDelegate no gap: it
        // either replaces the delegate first or waits for this call.
        delegate = delegate_;
        telling_.push_back(self);
    }
    struct Told {
        MVDeviceAutoConnectionController& controller;
        std::thread::id self;
        ~Told() {
            std::lock_guard<std::mutex> lock(controller.mutex_);
            // Takes out one entry only: a delegate that calls stop from inside
            // autoConnectionStarted has its thread noted twice, and the outer call is still
            // running.
            controller.telling_.erase(std::find(controller.telling_.begin(), controller.telling_.end(), self));
            controller.told_.notify_all();
        }
    } told{*this, self};
    // Called without the lock, so the delegate may call back into the controller; told ends the
    // call even when it throws.
    call(*delegate);
}
