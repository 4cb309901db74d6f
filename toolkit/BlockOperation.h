#pragma once

#include "toolkit/Operation.h"

#include <functional>
#include <memory>

// An operation whose work is one function object.
class BlockOperation : public Operation {
public:
    using Block = std::function<void()>;

    // An empty block makes an operation that does nothing but still completes.
    static std::shared_ptr<BlockOperation> create(const Block& block);

    explicit BlockOperation(const Block& block);

protected:
    void main() override;

private:
    Block block_;
};
