#pragma once

#include "site/OAuth.h"

#include <string>

// What the main window asks of the native music feature: the sign-in state
// of its login manager, the sync in progress, the sign-ins that pages start
// and the music screens shown over the window's browser. The music screens'
// hookup implements it on the music context; without one the window runs as
// if nobody were signed in and no music screens existed.
class MainWindowMusic {
public:
    virtual ~MainWindowMusic() = default;

    // The login manager's signed-in flag, and the user id of its user.
    virtual bool isSignedIn() const = 0;
    virtual std::string userId() const = 0;
    // The playlists sync manager's syncing flag.
    virtual bool isSyncing() const = 0;
    virtual void logout(bool reset) = 0;

    // Signs in with a page's tokens: the user's first device with the music
    // feature and the user's profile are read with them first; nothing is
    // signed in without such a device.
    virtual void signIn(const Site::OAuth& tokens) = 0;
    // The native password login of the music sign-in page.
    virtual void login(const std::string& userName, const std::string& password) = 0;

    // The music entry (the music screens when signed in, else a sign-in
    // page) and the end of the music screens.
    virtual void showMusicLoginPage() = 0;
    virtual void closeMusicFlow() = 0;
    // The window moved: the screens lay out their overlays again.
    virtual void relayoutPage() = 0;
};
