/*
 * Links the onboarding screen to the flow: attach() makes the page the screen's delegate, and the
 * screen's finish call then records the onboarding and completes the page. detach() cuts the link
 * to the screen first and the one to the flow after it.
 */
#include "music/ui/flow/MVMusicFlowPageOnboarding.h"

#include "music/ui/base/MVMusicScreenContext.h"
#include "settings/MVMusicSettings.h"

MVMusicFlowPageOnboarding::MVMusicFlowPageOnboarding(std::unique_ptr<MVMusicOnboardingViewController> screen,
                                                     MVMusicScreenContext* context)
    : MVMusicFlowPage(std::move(screen), context),
      screen_(static_cast<MVMusicOnboardingViewController*>(viewController())) {}

void MVMusicFlowPageOnboarding::attach(MVMusicFlowPageDelegate* delegate) {
    MVMusicFlowPage::attach(delegate);
    if (screen_)
        screen_->setDelegate(this);
}

void MVMusicFlowPageOnboarding::detach() {
    if (screen_)
        screen_->setDelegate(nullptr);
    MVMusicFlowPage::detach();
}

void MVMusicFlowPageOnboarding::onboardingFinished(MVMusicOnboardingViewController* screen, int) {
    // Only the page's own screen may complete it.
    if (screen != screen_)
        return;
    if (context_) {
        MVMusicSettings& settings = context_->musicSettings();
        // The flag must be set before the page completes: the flow reads it to choose the next
        // page, and while it is false a connected watch leads to the onboarding again. The value
        // is written only when the flag changes.
        if (!settings.onboardingFlowShown) {
            settings.onboardingFlowShown = true;
            settings.writeDword(MVMusicSettings::IsOnboardingFlowShownValue, 1);
        }
    }
    if (MVMusicFlowPageDelegate* target = delegate())
        target->pageDidComplete(this, 0);
}
