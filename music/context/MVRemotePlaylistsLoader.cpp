/*
 * Follows one run of the refresh service and turns its state reports into a start and an end told
 * to the delegate. start() asks the bound service to run and then reads back how far it got, while
 * later reports arrive through refreshStateChanged(). Both paths meet in setState() and finish(),
 * which change state_ under mutex_ and queue the delegate's calls until it is released. Whichever
 * path ends the load first takes state_ to Idle, and the other then finds nothing to do.
 */
#include "music/context/MVRemotePlaylistsLoader.h"

#include "music/context/MVResultName.h"
#include "toolkit/LogRoute.h"

namespace {

const char kRemoteLoaderTag[] = "MVRemotePlaylistsLoader";

// The delegate hears of what changed under it once it is released.
using Lock = std::lock_guard<MV::AnnouncingMutex>;

}  // namespace

void MVRemotePlaylistsLoaderDelegate::remotePlaylistsLoaderStarted(MVRemotePlaylistsLoader*) {}

std::shared_ptr<MVRemotePlaylistsLoader> MVRemotePlaylistsLoader::create(
    const std::shared_ptr<Music::RefreshService>& service) {
    return std::shared_ptr<MVRemotePlaylistsLoader>(new MVRemotePlaylistsLoader(service));
}

MVRemotePlaylistsLoader::MVRemotePlaylistsLoader(const std::shared_ptr<Music::RefreshService>& service)
    : listener_(MVMusicRefreshServiceListener::create()) {
    listener_->bind(service, this);
}

MVRemotePlaylistsLoader::~MVRemotePlaylistsLoader() {
    listener_->unbind();
}

bool MVRemotePlaylistsLoader::start() {
    logInfoFormat("[%s] Start", kRemoteLoaderTag);
    {
        Lock lock(mutex_);
        if (state_ != Idle) {
            logInfoFormat("[%s] Already started", kRemoteLoaderTag);
            return true;
        }
    }
    const std::shared_ptr<Music::RefreshService> service = listener_->service();
    if (!service) {
        logInfoFormat("[%s] Invalid service", kRemoteLoaderTag);
        return false;
    }
    if (!service->start()) {
        logInfoFormat("[%s] Failed to start", kRemoteLoaderTag);
        return false;
    }
    // refreshStateChanged() drops reports while state_ is Idle, so the progress made meanwhile is
    // read from the service. Leaving Idle must come before the finish() below, which does nothing
    // in Idle.
    setState(service->state() == Music::Service::Running ? Running : Started);
    // A run that ended before the loader took its state went unheard.
    const Music::RefreshService::Status status = service->status();
    if (status.state == Music::Service::Idle)
        finish(status.result);
    return true;
}

// Leaves state_ as it is: the load ends when the service reports Idle or Stopped.
void MVRemotePlaylistsLoader::cancel() {
    if (state() == Idle)
        return;
    logInfoFormat("[%s] Cancel", kRemoteLoaderTag);
    if (const std::shared_ptr<Music::RefreshService> service = listener_->service())
        service->cancel();
}

MVRemotePlaylistsLoader::State MVRemotePlaylistsLoader::state() {
    Lock lock(mutex_);
    return state_;
}

void MVRemotePlaylistsLoader::setDelegate(MVRemotePlaylistsLoaderDelegate* delegate) {
    delegate_.set(delegate);
}

void MVRemotePlaylistsLoader::refreshStateChanged(const std::shared_ptr<Music::RefreshService>& service,
                                                  Music::Service::State /*oldState*/, Music::Service::State newState,
                                                  const std::shared_ptr<const Music::RefreshServiceResult>& result) {
    if (!service || service != listener_->service())
        return;
    // The delegate may let this loader go while it is told.
    const auto self = weak_from_this().lock();
    // Handled before the Idle check, so that a stopped service is let go even with no load under
    // way; finish() then tells of a cancelled end only if there was one.
    if (newState == Music::Service::Stopped) {
        listener_->unbind();
        finish(Music::RefreshServiceResult::createCancelled());
        return;
    }
    if (state() == Idle)
        return;
    if (newState == Music::Service::Idle)
        finish(result);
    else if (newState == Music::Service::Running)
        setState(Running);
}

// finish() calls this with the lock held, so mutex_ must let one thread lock it twice. Only
// leaving Idle announces a start.
void MVRemotePlaylistsLoader::setState(State state) {
    Lock lock(mutex_);
    if (state == state_)
        return;
    const State old = state_;
    state_ = state;
    logInfoFormat("[%s] State changed: %lu -> %lu", kRemoteLoaderTag, static_cast<unsigned long>(old),
                  static_cast<unsigned long>(state));
    if (old == Idle) {
        mutex_.announce([this] {
            delegate_.call([this](MVRemotePlaylistsLoaderDelegate* delegate) {
                delegate->remotePlaylistsLoaderStarted(this);
            });
        });
    }
}

void MVRemotePlaylistsLoader::finish(std::shared_ptr<const Music::RefreshServiceResult> result) {
    // Held over both the check and the change, so that two ends arriving together announce one.
    Lock lock(mutex_);
    if (state_ == Idle)
        return;
    setState(Idle);
    if (!result) {
        logWarningFormat("[%s] Invalid result", kRemoteLoaderTag);
        result = Music::RefreshServiceResult::createSuccess();
    }
    logInfoFormat("[%s] Result: %s", kRemoteLoaderTag, MVResultName::of(result).c_str());
    // The result is captured by value because the announcement can outlast this call's parameter.
    mutex_.announce([this, result] {
        delegate_.call([this, &result](MVRemotePlaylistsLoaderDelegate* delegate) {
            delegate->remotePlaylistsLoaderFinished(this, result);
        });
    });
}
