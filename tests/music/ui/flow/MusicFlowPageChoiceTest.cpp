/*
 * Runs MVMusicFlowPageChoice::choose() over a table of connection states and onboarding flags.
 */
#include "music/ui/flow/MVMusicFlowPageChoice.h"

#include <gtest/gtest.h>

namespace {

TEST(MusicFlowPageChoiceTest, FollowsTheConnectionStateThenTheOnboardingFlag) {
    struct Case {
        int connectionState;
        bool onboardingShown;
        MVMusicFlowPageChoice::Page expected;
    };
    // The flag matters for state 2 alone: false gives Onboarding, true gives Main. The other
    // states listed, -1 among them, give InitialConnection, and state 0 does so with either flag.
    const Case cases[] = {
        {0, false, MVMusicFlowPageChoice::InitialConnection}, {0, true, MVMusicFlowPageChoice::InitialConnection},
        {1, true, MVMusicFlowPageChoice::InitialConnection},  {3, false, MVMusicFlowPageChoice::InitialConnection},
        {-1, true, MVMusicFlowPageChoice::InitialConnection}, {2, false, MVMusicFlowPageChoice::Onboarding},
        {2, true, MVMusicFlowPageChoice::Main},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVMusicFlowPageChoice::choose(c.connectionState, c.onboardingShown), c.expected)
            << "state " << c.connectionState << ", onboarding shown " << c.onboardingShown;
    }
}

}  // namespace
