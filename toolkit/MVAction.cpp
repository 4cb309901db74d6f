/*
 * Holds a copy of the handler beside a context pointer that it never frees.
 */
#include "toolkit/MVAction.h"

MVAction::MVAction(void* context, const Handler& handler) : context_(context), handler_(handler) {}

MVAction::~MVAction() = default;

void* MVAction::context() const {
    return context_;
}

MVAction::Handler MVAction::handler() const {
    return handler_;
}
