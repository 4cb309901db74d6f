/*
 * Passes a sync service's state, operation and pending-operation events to one delegate. Each
 * event method wraps its delegate call in a lambda and gives it to forward, which keeps the
 * listener alive and lets binding_ supply the bound service and delegate. The delegate's methods
 * have empty bodies here, so a delegate overrides just the events it needs.
 */
#include "music/context/MVMusicSyncServiceListener.h"

void MVMusicSyncServiceListenerDelegate::syncStateChanged(const std::shared_ptr<Music::SyncService>&,
                                                          Music::Service::State, Music::Service::State) {}
void MVMusicSyncServiceListenerDelegate::operationStarted(const std::shared_ptr<Music::SyncService>&,
                                                          const std::shared_ptr<Music::SyncServiceOperation>&) {}
void MVMusicSyncServiceListenerDelegate::operationFinished(const std::shared_ptr<Music::SyncService>&,
                                                           const std::shared_ptr<Music::SyncServiceOperation>&) {}
void MVMusicSyncServiceListenerDelegate::pendingOperationsChanged(const std::shared_ptr<Music::SyncService>&) {}

std::shared_ptr<MVMusicSyncServiceListener> MVMusicSyncServiceListener::create() {
    // The constructor is private, which rules out std::make_shared. The shared pointer made here
    // is what shared_from_this in bind and unbind, and the lock in forward, depend on.
    return std::shared_ptr<MVMusicSyncServiceListener>(new MVMusicSyncServiceListener());
}

bool MVMusicSyncServiceListener::bind(const std::shared_ptr<Music::SyncService>& service,
                                      MVMusicSyncServiceListenerDelegate* delegate) {
    return binding_.bind(service, delegate, shared_from_this());
}

void MVMusicSyncServiceListener::unbind() {
    binding_.unbind(shared_from_this());
}

std::shared_ptr<Music::SyncService> MVMusicSyncServiceListener::service() {
    return binding_.service();
}

// The one path for all four events. It takes the base service type because stateChanged gets no
// more than that, while the others convert to it; the delegate still receives a SyncService, as
// bound comes from the binding. Defined in this source file, the template can be used here alone.
template <class Function>
void MVMusicSyncServiceListener::forward(const std::shared_ptr<Music::Service>& service, Function function) {
    // Must stay although self is not used again: it keeps this object and binding_ alive if the
    // delegate releases the listener during the call. An empty lock means the last owner has gone,
    // and the event is dropped.
    const auto self = weak_from_this().lock();
    if (!self)
        return;
    // The lambdas capture by reference, down to the event method's own parameters, so they must
    // run before that method returns and must not be stored.
    binding_.withDelegate(service, [&](const std::shared_ptr<Music::SyncService>& bound,
                                       MVMusicSyncServiceListenerDelegate* delegate) { function(bound, delegate); });
}

void MVMusicSyncServiceListener::stateChanged(const std::shared_ptr<Music::Service>& service,
                                              Music::Service::State oldState, Music::Service::State newState) {
    forward(service, [&](const auto& bound, MVMusicSyncServiceListenerDelegate* delegate) {
        delegate->syncStateChanged(bound, oldState, newState);
    });
}

void MVMusicSyncServiceListener::operationStarted(const std::shared_ptr<Music::SyncService>& service,
                                                  const std::shared_ptr<Music::SyncServiceOperation>& operation) {
    forward(service, [&](const auto& bound, MVMusicSyncServiceListenerDelegate* delegate) {
        delegate->operationStarted(bound, operation);
    });
}

void MVMusicSyncServiceListener::operationFinished(const std::shared_ptr<Music::SyncService>& service,
                                                   const std::shared_ptr<Music::SyncServiceOperation>& operation) {
    forward(service, [&](const auto& bound, MVMusicSyncServiceListenerDelegate* delegate) {
        delegate->operationFinished(bound, operation);
    });
}

void MVMusicSyncServiceListener::pendingOperationsChanged(const std::shared_ptr<Music::SyncService>& service) {
    forward(service, [&](const auto& bound, MVMusicSyncServiceListenerDelegate* delegate) {
        delegate->pendingOperationsChanged(bound);
    });
}
