/*
 * Waits for the watch while the search screen shows. attach() starts listening and records the
 * view, each connection report checks whether the watch is connected and if so completes the page,
 * and detach() stops the listening and the screen's monitoring before the base clears the
 * delegate.
 */
#include "music/ui/flow/MVMusicFlowPageInitialConnection.h"

#include "music/ui/onboarding/MVMusicInitialConnectionViewController.h"
#include "servicelink/Analytics.h"

// The screen is fetched back from the base, because the pointer passed in has been moved from by
// then.
MVMusicFlowPageInitialConnection::MVMusicFlowPageInitialConnection(
    std::unique_ptr<MVMusicInitialConnectionViewController> screen, MVMusicScreenContext* context)
    : MVMusicFlowPage(std::move(screen), context),
      screen_(static_cast<MVMusicInitialConnectionViewController*>(viewController())) {}

void MVMusicFlowPageInitialConnection::attach(MVMusicFlowPageDelegate* delegate) {
    // The delegate is set before listening starts, since a report may come from another thread
    // right away.
    MVMusicFlowPage::attach(delegate);
    if (!context_)
        return;
    context_->addConnectionListener(this);
    listening_ = true;
    context_->trackEvent("", Analytics::ActionViewed, Analytics::ViewMediaManagementConnecting);
}

void MVMusicFlowPageInitialConnection::detach() {
    if (context_ && listening_) {
        // Once this returns no device thread calls the page, so the
        // delegate can be cleared.
        context_->removeConnectionListener(this);
        listening_ = false;
    }
    if (screen_)
        screen_->stopMonitoring();
    MVMusicFlowPage::detach();
}

void MVMusicFlowPageInitialConnection::connectionStatusChanged(int, int, int, int) {
    MVMusicFlowPageDelegate* target = delegate();
    if (target && context_ && context_->connectionState() == MVMusicScreenContext::Connected)
        target->pageDidComplete(this, 0);
}
