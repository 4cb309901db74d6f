#pragma once

// Which screen the music flow shows next, from the device manager's
// connection state and whether the user has been through the onboarding.
class MVMusicFlowPageChoice {
public:
    enum Page { InitialConnection, Onboarding, Main };

    static Page choose(int connectionState, bool onboardingFlowShown);
};
