/*
 * Declares the delegate that hears of a sync service's events and the listener that feeds it. The
 * listener implements the service's interface and hands every event to the delegate through a
 * shared private template. It has to be created with create before bind, since binding uses shared
 * ownership of the listener.
 */
#pragma once

#include "music/context/MVServiceListenerBinding.h"
#include "music/sync/service/SyncService.h"
#include "music/sync/engine/SyncServiceListener.h"

#include <memory>

// Every operation does nothing unless overridden.
class MVMusicSyncServiceListenerDelegate {
public:
    virtual ~MVMusicSyncServiceListenerDelegate() = default;

    // The first argument here and in the other operations is the service held by the binding,
    // already of the sync type.
    virtual void syncStateChanged(const std::shared_ptr<Music::SyncService>& service, Music::Service::State oldState,
                                  Music::Service::State newState);
    virtual void operationStarted(const std::shared_ptr<Music::SyncService>& service,
                                  const std::shared_ptr<Music::SyncServiceOperation>& operation);
    virtual void operationFinished(const std::shared_ptr<Music::SyncService>& service,
                                   const std::shared_ptr<Music::SyncServiceOperation>& operation);
    virtual void pendingOperationsChanged(const std::shared_ptr<Music::SyncService>& service);
};

// Turns a sync service's listener calls into calls on a delegate.
class MVMusicSyncServiceListener : public Music::SyncServiceListener,
                                   public std::enable_shared_from_this<MVMusicSyncServiceListener> {
public:
    static std::shared_ptr<MVMusicSyncServiceListener> create();

    // Hands the binding a shared pointer to this listener, as unbind does, so neither may be
    // called from a constructor or destructor.
    bool bind(const std::shared_ptr<Music::SyncService>& service, MVMusicSyncServiceListenerDelegate* delegate);
    void unbind();
    std::shared_ptr<Music::SyncService> service();

    void stateChanged(const std::shared_ptr<Music::Service>& service, Music::Service::State oldState,
                      Music::Service::State newState) override;
    void operationStarted(const std::shared_ptr<Music::SyncService>& service,
                          const std::shared_ptr<Music::SyncServiceOperation>& operation) override;
    void operationFinished(const std::shared_ptr<Music::SyncService>& service,
                           const std::shared_ptr<Music::SyncServiceOperation>& operation) override;
    void pendingOperationsChanged(const std::shared_ptr<Music::SyncService>& service) override;

private:
    MVMusicSyncServiceListener() = default;

    // Runs function with the bound service and the delegate while holding the listener alive; a
    // new event should go through it to get the same protection.
    template <class Function>
    void forward(const std::shared_ptr<Music::Service>& service, Function function);

    // Used by every event, so it must live as long as a call is under way; forward sees to that.
    MVServiceListenerBinding<Music::SyncService, MVMusicSyncServiceListenerDelegate> binding_;
};
