/*
 * Starts and stops the context's automatic connection for the screens and answers isRunning from
 * an atomic flag, which start, stop and the delegate calls set. The constructor registers this
 * object as the controller's delegate.
 */
#include "music/ui/adapters/MVMusicContextAutoConnection.h"

MVMusicContextAutoConnection::MVMusicContextAutoConnection(MVMusicContext& context, int retryIntervalMs)
    : controller_(MVDeviceAutoConnectionController::create(&context, retryIntervalMs)) {
    controller_->setDelegate(this);
}

MVMusicContextAutoConnection::~MVMusicContextAutoConnection() {
    // The controller is shared and may outlive this object, so its pointer back here has to be
    // cleared, which stop does.
    stop();
}

bool MVMusicContextAutoConnection::start() {
    const bool started = controller_->start();
    running_ = started;
    return started;
}

void MVMusicContextAutoConnection::stop() {
    controller_->setDelegate(nullptr);
    controller_->stop();
    running_ = false;
}

bool MVMusicContextAutoConnection::connectNow() {
    return controller_->connectNow();
}

bool MVMusicContextAutoConnection::isRunning() {
    return running_;
}

void MVMusicContextAutoConnection::autoConnectionStarted(MVDeviceAutoConnectionController*) {
    running_ = true;
}

void MVMusicContextAutoConnection::autoConnectionStopped(MVDeviceAutoConnectionController*) {
    running_ = false;
}
