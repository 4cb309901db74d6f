/*
 * Passes a back request on to the navigation delegate, and gives screens without overlays an empty
 * relayout to inherit.
 */
#include "music/ui/base/MVViewControllerWithNavigation.h"

MVViewControllerWithNavigation::MVViewControllerWithNavigation(QWidget* parent) : MVViewController(parent) {}

void MVViewControllerWithNavigation::navigateBack() {
    if (navigationDelegate)
        navigationDelegate->navigationBackRequested(this);
}

void MVViewControllerWithNavigation::relayoutOverlays() {}
