/*
 * Declares a listener that sits between a refresh service and a delegate, so that the delegate
 * needs neither the service's listener interface nor shared ownership of itself. A listener is
 * made with create, tied to one service and delegate with bind, and released with unbind.
 */
#pragma once

#include "music/context/MVServiceListenerBinding.h"
#include "music/sync/engine/BaseServiceListener.h"
#include "music/sync/devicedata/RefreshService.h"

#include <memory>

class MVMusicRefreshServiceListenerDelegate {
public:
    virtual ~MVMusicRefreshServiceListenerDelegate() = default;

    // The result is the service's last one, possibly empty.
    virtual void refreshStateChanged(const std::shared_ptr<Music::RefreshService>& service,
                                     Music::Service::State oldState, Music::Service::State newState,
                                     const std::shared_ptr<const Music::RefreshServiceResult>& result) = 0;
};

// Turns a refresh service's changes of state into calls on a delegate.
class MVMusicRefreshServiceListener : public Music::BaseServiceListener,
                                      public std::enable_shared_from_this<MVMusicRefreshServiceListener> {
public:
    static std::shared_ptr<MVMusicRefreshServiceListener> create();

    // Takes a shared pointer to this listener from itself, so it cannot be called on an object
    // that no shared pointer owns.
    bool bind(const std::shared_ptr<Music::RefreshService>& service, MVMusicRefreshServiceListenerDelegate* delegate);
    void unbind();
    std::shared_ptr<Music::RefreshService> service();

    void stateChanged(const std::shared_ptr<Music::Service>& service, Music::Service::State oldState,
                      Music::Service::State newState) override;

private:
    // Private, so that instances come from create; std::make_shared could not reach it.
    MVMusicRefreshServiceListener() = default;

    MVServiceListenerBinding<Music::RefreshService, MVMusicRefreshServiceListenerDelegate> binding_;
};
