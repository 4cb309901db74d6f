#pragma once

#include "app/InPageCommand.h"

#include <string>

class MainWindowMusic;
class QWidget;

// What the music hookup asks of the main window: the widget its screens lie
// over, the pages it brings up around them, the commands refused while they
// are shown and the sign-in state handed to the page. The main window
// implements it; the hookup knows the window by nothing else.
class MainWindowMusicHost {
public:
    virtual ~MainWindowMusicHost() = default;

    // The widget the music screens are shown over.
    virtual QWidget* musicScreensParent() = 0;
    // The window comes to the front, with the main menu when it shows no
    // page yet.
    virtual void showWindowWithMainMenu() = 0;
    // The main menu now, whatever is shown.
    virtual void showMainMenu() = 0;
    // The main menu as the application asks for it: not over the store-app
    // pages or another task.
    virtual void requestMainMenu() = 0;
    // The music sign-in pages: the web one through the main page's mode, the
    // program's own local one.
    virtual void navigateWhenReady(const std::wstring& mode) = 0;
    virtual void showLocalLoginPage(const std::string& loginKey) = 0;
    // The music sign-in page is up.
    virtual bool isMusicLoginPending() const = 0;
    // Tells the page's client library whether the music user is signed in.
    virtual void notifyMusicStatusChanged(bool signedIn) = 0;
    virtual void setCommandBlocked(InPageCommand command, bool blocked) = 0;
    // The music screens open from the window's event loop: the sign-in that
    // calls this has not returned yet.
    virtual void openMusicScreensLater() = 0;
    // The music feature the window asks; null runs the window without one.
    virtual void setMusic(MainWindowMusic* music) = 0;
};
