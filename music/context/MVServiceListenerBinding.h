#pragma once

#include "music/sync/Service.h"

#include <memory>
#include <mutex>

// The service and delegate of a service listener adapter. A service calls
// its listeners with the service's lock held, so the binding never calls the
// service's listener set while holding its own lock; a call to the delegate
// holds it, so that clearing the delegate waits for such a call.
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
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (service_ == service) {
                delegate_ = delegate;
                return true;
            }
        }
        unbind(self);
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            service_ = service;
            delegate_ = delegate;
        }
        service->addListener(self);
        return true;
    }

    template <class Listener>
    void unbind(const std::shared_ptr<Listener>& self) {
        std::shared_ptr<ServiceT> service;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            service.swap(service_);
            delegate_ = nullptr;
        }
        if (service)
            service->removeListener(self);
    }

    std::shared_ptr<ServiceT> service() {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return service_;
    }

    // Calls the function with the bound service and the delegate when the
    // caller is the bound service and a delegate is set.
    template <class Function>
    void withDelegate(const std::shared_ptr<Music::Service>& caller, Function function) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (delegate_ && service_ && caller == service_)
            function(service_, delegate_);
    }

private:
    std::recursive_mutex mutex_;
    std::shared_ptr<ServiceT> service_;
    DelegateT* delegate_ = nullptr;
};
