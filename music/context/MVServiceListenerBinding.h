#pragma once

#include "music/library/DelegateSlot.h"
#include "music/sync/engine/Service.h"

#include <memory>
#include <mutex>

// The service and delegate of a service listener adapter. The binding never
// calls the service's listener set while holding its own lock, nor the
// delegate: clearing the delegate waits for a call of it instead.
template <class ServiceT, class DelegateT>
class MVServiceListenerBinding {
public:
    // False, and unbound, without a service or a delegate. The service
    // already bound only takes the new delegate.
    template <class Listener>
    bool bind(const std::shared_ptr<ServiceT>& service, DelegateT* delegate, const std::shared_ptr<Listener>& self) {
        if (!service || !delegate) {
            unbind(self);
            return false;
        }
        bool bound = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bound = service_ == service;
        }
        if (bound) {
            delegate_.set(delegate);
            return true;
        }
        unbind(self);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            service_ = service;
        }
        delegate_.set(delegate);
        service->addListener(self);
        return true;
    }

    template <class Listener>
    void unbind(const std::shared_ptr<Listener>& self) {
        std::shared_ptr<ServiceT> service;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            service.swap(service_);
        }
        delegate_.set(nullptr);
        if (service)
            service->removeListener(self);
    }

    std::shared_ptr<ServiceT> service() {
        std::lock_guard<std::mutex> lock(mutex_);
        return service_;
    }

    // Calls the function with the bound service and the delegate when the
    // caller is the bound service and a delegate is set.
    template <class Function>
    void withDelegate(const std::shared_ptr<Music::Service>& caller, Function function) {
        const std::shared_ptr<ServiceT> bound = service();
        if (!bound || caller != bound)
            return;
        delegate_.call([&](DelegateT* delegate) { function(bound, delegate); });
    }

private:
    std::mutex mutex_;
    std::shared_ptr<ServiceT> service_;
    Music::DelegateSlot<DelegateT> delegate_;
};
