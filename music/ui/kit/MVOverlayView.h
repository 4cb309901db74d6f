#pragma once

#include "music/ui/kit/MVColoredView.h"

class MVOverlayView;

class MVOverlayViewDelegate {
public:
    virtual ~MVOverlayViewDelegate() = default;
    virtual void overlayClicked(MVOverlayView* overlay) = 0;
};

// A coloured view that goes away when clicked, and then tells its delegate.
class MVOverlayView : public MVColoredView {
public:
    explicit MVOverlayView(QWidget* parent = nullptr);

    // Not owned; may be null.
    MVOverlayViewDelegate* delegate = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
