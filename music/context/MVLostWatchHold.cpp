#include "music/context/MVLostWatchHold.h"

#include "music/sync/engine/SyncError.h"
#include "music/sync/service/SyncServiceResult.h"

using State = Music::MovaroMusicDevice::State;

std::shared_ptr<MVLostWatchHold> MVLostWatchHold::create() {
    return std::shared_ptr<MVLostWatchHold>(new MVLostWatchHold());
}

void MVLostWatchHold::attach(const std::shared_ptr<Music::MovaroMusicDevice>& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = Hold::None;
    listener_.attach(weak_from_this(), device);
}

void MVLostWatchHold::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = Hold::None;
    listener_.detach();
}

void MVLostWatchHold::runFinished(const std::shared_ptr<const Music::SyncServiceResult>& result) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!result || result->errorKind != static_cast<int>(Music::SyncErrorKind::Communication)) {
        hold_ = Hold::None;
        return;
    }
    // The device stores a change before it tells its listeners, and tells
    // this one under this lock: a device still connected here has the loss
    // still to tell.
    const std::shared_ptr<Music::MovaroMusicDevice>& device = listener_.device();
    hold_ = device && device->state().state == State::Connected ? Hold::Lost : Hold::Away;
}

bool MVLostWatchHold::holds() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The device tells its listeners one by one: the screens may hear the
    // watch reached again, and hand lists over, before this hold does.
    const std::shared_ptr<Music::MovaroMusicDevice>& device = listener_.device();
    if (hold_ == Hold::Away && device)
        follow(device->state());
    return hold_ != Hold::None;
}

void MVLostWatchHold::deviceStatusChanged(const std::shared_ptr<Music::MovaroMusicDevice>& device,
                                          const State& /*oldState*/, const State& newState) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device == listener_.device())
        follow(newState);
}

void MVLostWatchHold::follow(const State& deviceState) {
    if (hold_ == Hold::Lost && deviceState.state != State::Connected)
        hold_ = Hold::Away;
    else if (hold_ == Hold::Away && deviceState.state == State::Connected)
        hold_ = Hold::None;
}
