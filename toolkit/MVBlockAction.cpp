/*
 * Gives MVAction a null context and a lambda that calls perform(), which runs the stored block.
 */
#include "toolkit/MVBlockAction.h"

std::shared_ptr<MVBlockAction> MVBlockAction::create(const Block& block) {
    return std::make_shared<MVBlockAction>(block);
}

MVBlockAction::MVBlockAction(const Block& block)
    : MVAction(nullptr, [this](void* context) { perform(context); }), block_(block) {}

void MVBlockAction::perform(void*) {
    if (block_)
        block_();
}
