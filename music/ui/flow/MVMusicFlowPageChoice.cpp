/*
 * Any state but Connected gives the search, whatever the flag says; the flag decides only between
 * the other two pages.
 */
#include "music/ui/flow/MVMusicFlowPageChoice.h"

#include "music/ui/base/MVMusicScreenContext.h"

MVMusicFlowPageChoice::Page MVMusicFlowPageChoice::choose(int connectionState, bool onboardingFlowShown) {
    if (connectionState != MVMusicScreenContext::Connected)
        return InitialConnection;
    return onboardingFlowShown ? Main : Onboarding;
}
