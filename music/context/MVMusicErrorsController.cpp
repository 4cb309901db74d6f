/*
 * Keeps one error code under a mutex and notifies the listeners after a real change.
 */
#include "music/context/MVMusicErrorsController.h"

#include "toolkit/LogRoute.h"

MVMusicErrorCode MVMusicErrorsController::currentError() {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentError_;
}

void MVMusicErrorsController::setCurrentError(MVMusicErrorCode code) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (code == currentError_)
            return;
        currentError_ = code;
        logInfoFormat("[%s] Current error: %lu", "MVMusicErrorsController", code);
    }
    // The callback carries no code: when two threads set 1 and then 3 in quick succession, both
    // rounds of listeners may read 3 from currentError.
    listeners_.notify([this](MVMusicErrorsControllerListener* listener) { listener->currentErrorChanged(this); });
}

void MVMusicErrorsController::addListener(MVMusicErrorsControllerListener* listener) {
    listeners_.add(listener);
}

void MVMusicErrorsController::removeListener(MVMusicErrorsControllerListener* listener) {
    listeners_.remove(listener);
}
