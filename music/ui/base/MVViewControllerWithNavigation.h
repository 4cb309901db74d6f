#pragma once

#include "music/ui/base/MVViewController.h"

class MVViewControllerWithNavigation;

// Told when a screen's back control asks to leave the screen.
class MVViewControllerWithNavigationDelegate {
public:
    virtual ~MVViewControllerWithNavigationDelegate() = default;
    virtual void navigationBackRequested(MVViewControllerWithNavigation* screen) = 0;
};

// A music screen with a back control.
class MVViewControllerWithNavigation : public MVViewController {
public:
    explicit MVViewControllerWithNavigation(QWidget* parent = nullptr);

    // Tells the navigation delegate, when there is one.
    virtual void navigateBack();
    // The host moved: a screen with overlays places them again.
    virtual void relayoutOverlays();

    // Not owned.
    MVViewControllerWithNavigationDelegate* navigationDelegate = nullptr;
};
