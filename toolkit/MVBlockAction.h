#pragma once

#include "toolkit/MVAction.h"

#include <functional>
#include <memory>

// An action that runs one function object; its context is always null.
class MVBlockAction : public MVAction {
public:
    using Block = std::function<void()>;

    static std::shared_ptr<MVBlockAction> create(const Block& block);

    explicit MVBlockAction(const Block& block);

    // Ignores the context and calls the block when it is not empty.
    void perform(void* context);

private:
    Block block_;
};
