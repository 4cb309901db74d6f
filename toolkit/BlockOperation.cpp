/*
 * Runs a stored function object as an operation's work, skipping an empty one because calling it
 * would throw.
 */
#include "toolkit/BlockOperation.h"

std::shared_ptr<BlockOperation> BlockOperation::create(const Block& block) {
    return std::make_shared<BlockOperation>(block);
}

BlockOperation::BlockOperation(const Block& block) : block_(block) {}

void BlockOperation::main() {
    if (block_)
        block_();
}
