#pragma once

#include "music/ui/kit/MVLabelView.h"

#include <functional>

// A label that reports a click of the left mouse button, for the links of
// the music screens.
class MVMusicLinkLabel : public MVLabelView {
public:
    explicit MVMusicLinkLabel(QWidget* parent = nullptr, uint32_t staticStyle = 0);

    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
