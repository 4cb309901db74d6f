#pragma once

#include "music/library/ListenerSet.h"

#include <mutex>

class MVMusicErrorsController;

// The one error the music screens show.
using MVMusicErrorCode = unsigned long;
constexpr MVMusicErrorCode MVMusicErrorNone = 0;
// The watch is disconnected while the automatic connection runs.
constexpr MVMusicErrorCode MVMusicErrorWatchDisconnected = 1;
// The same after a failed sync: a transfer was interrupted.
constexpr MVMusicErrorCode MVMusicErrorTransferInterrupted = 2;
// The watch's storage is full.
constexpr MVMusicErrorCode MVMusicErrorStorageFull = 3;

class MVMusicErrorsControllerListener {
public:
    virtual ~MVMusicErrorsControllerListener() = default;
    virtual void currentErrorChanged(MVMusicErrorsController* controller) = 0;
};

// Holds the current error of the music screens and tells its listeners when
// it changes. The music window sets it from the UI, device, timer and worker
// threads, so the code is guarded; listeners are called without the lock and
// may remove themselves during the call.
class MVMusicErrorsController {
public:
    MVMusicErrorsController() = default;
    MVMusicErrorsController(const MVMusicErrorsController&) = delete;
    MVMusicErrorsController& operator=(const MVMusicErrorsController&) = delete;

    MVMusicErrorCode currentError();
    // Stores any value; the present one again changes nothing.
    void setCurrentError(MVMusicErrorCode code);

    void addListener(MVMusicErrorsControllerListener* listener);
    void removeListener(MVMusicErrorsControllerListener* listener);

private:
    std::mutex mutex_;
    MVMusicErrorCode currentError_ = 0;
    Music::ListenerSet<MVMusicErrorsControllerListener> listeners_;
};
