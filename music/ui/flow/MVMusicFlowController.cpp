/*
 * Runs the music screens as a chain of pages, holding one at a time. start() resets the device
 * settings and shows the first page; a page's completion is posted to the message window, and
 * onMessage() then picks the next page from the connection state and the onboarding flag. Back and
 * logout requests are posted as well and end in finish(), which drops the page and tells the
 * delegate. Posting keeps page swaps out of the pages' own callbacks, which may run inside a click
 * or on another thread.
 */
#include "music/ui/flow/MVMusicFlowController.h"

#include "music/ui/flow/MVMusicFlowPageChoice.h"
#include "music/ui/flow/MVMusicFlowPageInitialConnection.h"
#include "music/ui/flow/MVMusicFlowPageMain.h"
#include "music/ui/flow/MVMusicFlowPageOnboarding.h"
#include "music/ui/onboarding/MVMusicInitialConnectionViewController.h"
#include "music/ui/onboarding/MVMusicOnboardingViewController.h"
#include "settings/MVMusicSettings.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

void MVMusicFlowControllerDelegate::flowControllerDidFinish(MVMusicFlowController*, int) {}

std::string MVMusicFlowControllerDelegate::backButtonTitle() {
    return std::string();
}

std::shared_ptr<MVMusicFlowController> MVMusicFlowController::create(MVMusicScreenContext* context,
                                                                     QWidget* hostWindow,
                                                                     MainScreenFactory makeMainScreen) {
    return std::shared_ptr<MVMusicFlowController>(
        new MVMusicFlowController(context, hostWindow, std::move(makeMainScreen)));
}

// The message window is the last member, so it is built after the object it refers to and
// destroyed before it. Its handler captures this, so the controller must stay at one address;
// copying is deleted.
MVMusicFlowController::MVMusicFlowController(MVMusicScreenContext* context, QWidget* hostWindow,
                                             MainScreenFactory makeMainScreen)
    : context_(context),
      hostWindow_(hostWindow),
      makeMainScreen_(std::move(makeMainScreen)),
      window_(&windowObject_, [this](unsigned code, uintptr_t wParam, intptr_t) { onMessage(code, wParam); }) {
    windowObject_.setObjectName("MVMusicFlowController");
}

MVMusicFlowController::~MVMusicFlowController() {
    // finish() calls the delegate from here too, so a delegate given to start() must outlive the
    // controller.
    finish(MVMusicFlowResultBack);
}

void MVMusicFlowController::start(MVMusicFlowControllerDelegate* delegate) {
    delegate_ = delegate;
    MVMusicSettings& settings = context_->musicSettings();
    // The settings change before updateDevice(), so the new values are in place when the device is
    // rebuilt.
    settings.setManualDeviceAddress(std::string());
    settings.setManualDeviceKey(std::string());
    settings.useTls = true;
    context_->updateDevice();
    // The flag keeps a second start() from registering the same listener again, and tells finish()
    // whether there is one to remove.
    if (!listeningForLogout_) {
        context_->addLoginListener(this);
        listeningForLogout_ = true;
    }
    showPage(makeNextPage());
}

// The state is read afresh at each step, so the flow can also go back: if the watch has dropped by
// the time the onboarding completes, the next page is the search again. Main leaves the switch and
// is built below it, with a plain navigation screen when no factory was given.
std::unique_ptr<MVMusicFlowPage> MVMusicFlowController::makeNextPage() {
    const bool onboardingShown = context_->musicSettings().onboardingFlowShown;
    switch (MVMusicFlowPageChoice::choose(context_->connectionState(), onboardingShown)) {
    case MVMusicFlowPageChoice::InitialConnection:
        return std::make_unique<MVMusicFlowPageInitialConnection>(
            std::make_unique<MVMusicInitialConnectionViewController>(context_), context_);
    case MVMusicFlowPageChoice::Onboarding:
        return std::make_unique<MVMusicFlowPageOnboarding>(std::make_unique<MVMusicOnboardingViewController>(context_),
                                                           context_);
    case MVMusicFlowPageChoice::Main:
        break;
    }
    std::unique_ptr<MVViewControllerWithNavigation> screen =
        makeMainScreen_ ? makeMainScreen_(context_) : std::make_unique<MVViewControllerWithNavigation>();
    return std::make_unique<MVMusicFlowPageMain>(std::move(screen), context_);
}

void MVMusicFlowController::showPage(std::unique_ptr<MVMusicFlowPage> page) {
    if (!page)
        return;
    // The new screen shows before the old one goes, and listens only once
    // it shows.
    if (MVViewControllerWithNavigation* screen = page->viewController()) {
        // Qt hides a widget when its parent changes, so show() has to come after this. The
        // geometry is relative to the host, and its rect() makes the screen cover it.
        screen->setParent(hostWindow_);
        if (hostWindow_)
            screen->setGeometry(hostWindow_->rect());
        screen->show();
        screen->setFocus();
    }
    setCurrentPage(std::move(page));
}

void MVMusicFlowController::setCurrentPage(std::unique_ptr<MVMusicFlowPage> page) {
    // Two separate owners compare equal only when both are empty, so this catches a change from no
    // page to no page.
    if (page == currentPage_)
        return;
    if (currentPage_) {
        // detach() is virtual and must run while the page is still whole: the base destructor does
        // not call it, and by then the derived part that removes the listeners would be gone.
        currentPage_->detach();
        currentPage_.reset();
    }
    currentPage_ = std::move(page);
    if (currentPage_)
        currentPage_->attach(this);
}

// The delegate is told last, when the logout listener and the page are gone, so currentPage() is
// already null during its call.
void MVMusicFlowController::finish(int result) {
    if (listeningForLogout_) {
        context_->removeLoginListener(this);
        listeningForLogout_ = false;
    }
    if (currentPage_) {
        if (MVViewControllerWithNavigation* screen = currentPage_->viewController())
            screen->hide();
        currentPage_->detach();
        currentPage_.reset();
    }
    if (delegate_)
        delegate_->flowControllerDidFinish(this, result);
}

void MVMusicFlowController::relayoutPage() {
    if (!currentPage_ || !currentPage_->viewController())
        return;
    QPointer<MVViewControllerWithNavigation> screen = currentPage_->viewController();
    // Delivered later, and dropped with the screen if it goes first.
    QMetaObject::invokeMethod(
        screen.data(), [screen] { screen->relayoutOverlays(); }, Qt::QueuedConnection);
}

void MVMusicFlowController::pageDidRequestExit(MVMusicFlowPage* page) {
    // The request comes from inside the screen's own click, which must not
    // delete the screen under itself: the flow ends once the click is over.
    if (page && page == currentPage_.get())
        window_.postMessage(FinishMessage, MVMusicFlowResultBack, 0);
}

// The serial is posted instead of the pointer, because the page may be deleted before the message
// arrives and a later page could get the same address.
void MVMusicFlowController::pageDidComplete(MVMusicFlowPage* page, int) {
    // Any thread: the UI thread checks that the page is still the one shown.
    if (page)
        window_.postMessage(NextPageMessage, page->serial(), 0);
}

// Posted so that finish(), which removes this listener, does not run inside the listener's own
// callback.
void MVMusicFlowController::loggedOut() {
    window_.postMessage(FinishMessage, MVMusicFlowResultLoggedOut, 0);
}

void MVMusicFlowController::onMessage(unsigned code, uintptr_t wParam) {
    if (code == NextPageMessage) {
        // A page that completes twice moves the flow on only once: if page 5 posts two messages,
        // the first replaces it with page 6, and the second no longer matches.
        if (currentPage_ && currentPage_->serial() == wParam)
            showPage(makeNextPage());
    } else if (code == FinishMessage) {
        finish(static_cast<int>(wParam));
    }
}
