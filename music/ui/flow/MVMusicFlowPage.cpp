/*
 * Ties a screen to the flow. The page is the screen's navigation delegate for as long as it lives,
 * but it forwards back requests only between attach() and detach(), while it has a delegate of its
 * own. Without one the request is dropped.
 */
#include "music/ui/flow/MVMusicFlowPage.h"

#include <atomic>

void MVMusicFlowPageDelegate::pageDidRequestExit(MVMusicFlowPage*) {}

void MVMusicFlowPageDelegate::pageDidComplete(MVMusicFlowPage*, int) {}

namespace {
uintptr_t nextSerial() {
    // The counter is atomic and incremented before use, so the first page gets 1 and the next one
    // 2.
    static std::atomic<uintptr_t> serial{0};
    return ++serial;
}
}  // namespace

MVMusicFlowPage::MVMusicFlowPage(std::unique_ptr<MVViewControllerWithNavigation> screen,
                                 MVMusicScreenContext* context)
    : context_(context), viewController_(std::move(screen)), serial_(nextSerial()) {
    if (viewController_)
        viewController_->navigationDelegate = this;
}

MVMusicFlowPage::~MVMusicFlowPage() {
    if (viewController_)
        viewController_->navigationDelegate = nullptr;
}

void MVMusicFlowPage::navigationBackRequested(MVViewControllerWithNavigation*) {
    if (delegate_)
        delegate_->pageDidRequestExit(this);
}

void MVMusicFlowPage::attach(MVMusicFlowPageDelegate* delegate) {
    delegate_ = delegate;
}

void MVMusicFlowPage::detach() {
    delegate_ = nullptr;
}
