#pragma once

#include "music/ui/flow/MVMusicFlowPage.h"
#include "music/ui/onboarding/MVMusicOnboardingViewController.h"

// The page of the onboarding screen: when the screen finishes, the
// onboarding is remembered as shown and the page is complete.
class MVMusicFlowPageOnboarding : public MVMusicFlowPage, public MVMusicOnboardingViewControllerDelegate {
public:
    MVMusicFlowPageOnboarding(std::unique_ptr<MVMusicOnboardingViewController> screen, MVMusicScreenContext* context);

    void attach(MVMusicFlowPageDelegate* delegate) override;
    void detach() override;
    void onboardingFinished(MVMusicOnboardingViewController* screen, int result) override;

private:
    MVMusicOnboardingViewController* screen_;
};
