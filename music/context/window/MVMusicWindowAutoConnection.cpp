#include "music/context/window/MVMusicWindowAutoConnection.h"

#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicDeviceManager.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/library/WorkerGate.h"

MVMusicWindowAutoConnection::MVMusicWindowAutoConnection(MVMusicContext* context, Delegate& delegate)
    : delegate_(delegate),
      deviceManager_(context ? context->deviceManager() : nullptr),
      selection_(context ? context->playlistsSelection() : nullptr),
      giveUpTimer_(context ? MVTimerScheduler::create(context->clock()) : MVTimerScheduler::create()),
      controller_(context ? MVDeviceAutoConnectionController::create(context, RetryIntervalMs) : nullptr),
      gate_(std::make_shared<Music::WorkerGate>()) {}

MVMusicWindowAutoConnection::~MVMusicWindowAutoConnection() {
    stop();
}

void MVMusicWindowAutoConnection::start() {
    hold_ = Hold::None;
    giveUpTimer_->setDelegate(this);
    if (!controller_)
        return;
    resume();
    controller_->connectNow();
    // Only now: the start above is not the window's news.
    controller_->setDelegate(this);
}

void MVMusicWindowAutoConnection::resume() {
    hold_ = Hold::None;
    if (controller_ && controller_->start())
        started_ = true;
}

void MVMusicWindowAutoConnection::watchDisconnected() {
    if (hold_ == Hold::None)
        resume();
}

void MVMusicWindowAutoConnection::watchNews() {
    hold_ = Hold::None;
}

void MVMusicWindowAutoConnection::watchConnecting() {
    Hold gaveUp = Hold::GaveUp;
    hold_.compare_exchange_strong(gaveUp, Hold::None);
}

void MVMusicWindowAutoConnection::stop() {
    if (controller_) {
        controller_->setDelegate(nullptr);
        controller_->stop();
        started_ = false;
    }
    giveUpTimer_->setDelegate(nullptr);
    // Waits for a give-up callback under way.
    giveUpTimer_->cancel();
    gate_->close();
}

void MVMusicWindowAutoConnection::timerFired(MVTimerScheduler* timer) {
    if (timer != giveUpTimer_.get())
        return;
    gate_->run([this] {
        if (deviceManager_ && deviceManager_->connectionError() == Music::MovaroMusicDevice::State::SyncFailed)
            return;
        // Marked first: an attempt under way may fail while the retries stop.
        hold_ = Hold::GivingUp;
        if (selection_)
            selection_->resetAll();
        giveUpTimer_->cancel();
        if (controller_)
            controller_->stop();
        // The stop waited for a retry under way: an attempt that begins from
        // here on is a new one. News that came meanwhile stays.
        Hold givingUp = Hold::GivingUp;
        hold_.compare_exchange_strong(givingUp, Hold::GaveUp);
    });
}

void MVMusicWindowAutoConnection::autoConnectionStarted(MVDeviceAutoConnectionController* controller) {
    if (controller != controller_.get())
        return;
    gate_->run([this] {
        started_ = true;
        giveUpTimer_->schedule(GiveUpIntervalMs);
        delegate_.autoConnectionStarted();
    });
}

void MVMusicWindowAutoConnection::autoConnectionStopped(MVDeviceAutoConnectionController* controller) {
    if (controller != controller_.get())
        return;
    gate_->run([this] {
        started_ = false;
        giveUpTimer_->cancel();
        delegate_.autoConnectionStopped();
    });
}
