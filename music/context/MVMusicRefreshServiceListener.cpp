/*
 * Passes a refresh service's state changes to one delegate through binding_, adding the service's
 * latest result to each call. bind and unbind hand the binding a shared pointer to this object, so
 * it must already be owned by one, as create ensures.
 */
#include "music/context/MVMusicRefreshServiceListener.h"

std::shared_ptr<MVMusicRefreshServiceListener> MVMusicRefreshServiceListener::create() {
    return std::shared_ptr<MVMusicRefreshServiceListener>(new MVMusicRefreshServiceListener());
}

bool MVMusicRefreshServiceListener::bind(const std::shared_ptr<Music::RefreshService>& service,
                                         MVMusicRefreshServiceListenerDelegate* delegate) {
    return binding_.bind(service, delegate, shared_from_this());
}

void MVMusicRefreshServiceListener::unbind() {
    binding_.unbind(shared_from_this());
}

std::shared_ptr<Music::RefreshService> MVMusicRefreshServiceListener::service() {
    return binding_.service();
}

void MVMusicRefreshServiceListener::stateChanged(const std::shared_ptr<Music::Service>& service,
                                                 Music::Service::State oldState, Music::Service::State newState) {
    // Holds the listener, and binding_ with it, until the delegate returns, even if the delegate
    // drops the last other reference. The lock is empty once destruction has begun, and the call
    // is then dropped.
    const auto self = weak_from_this().lock();
    if (!self)
        return;
    binding_.withDelegate(service, [&](const std::shared_ptr<Music::RefreshService>& bound,
                                       MVMusicRefreshServiceListenerDelegate* delegate) {
        // The result is read from the bound service now, not carried with the change.
        delegate->refreshStateChanged(bound, oldState, newState, bound->status().result);
    });
}
