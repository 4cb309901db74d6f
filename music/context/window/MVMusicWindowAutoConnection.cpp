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
    // The controller has no delegate yet: this start is not the window's
    // news, and is marked here.
    if (controller_->start())
        started_ = true;
    controller_->connectNow();
    controller_->setDelegate(this);
}

void MVMusicWindowAutoConnection::resume() {
    hold_ = Hold::None;
    // The start is marked as the controller reports it: a mark made here,
    // once it returns, could come after a stop on another thread (the watch
    // connected, a give-up) and show the trying running when it is not.
    if (controller_)
        controller_->start();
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
        // A controller stopped already says nothing.
        completeGiveUp();
    });
}

void MVMusicWindowAutoConnection::completeGiveUp() {
    // News that came while the retries stopped stays.
    Hold givingUp = Hold::GivingUp;
    hold_.compare_exchange_strong(givingUp, Hold::GaveUp);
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
        // The controller's stop waited for a retry under way: an attempt that
        // begins from here on is a new one, and may begin as soon as the
        // trying shows stopped, so a give-up is complete before that.
        completeGiveUp();
        started_ = false;
        giveUpTimer_->cancel();
        delegate_.autoConnectionStopped();
    });
}
