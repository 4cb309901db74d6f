#pragma once

#include "music/ui/kit/MVOverlayView.h"

// The "Transfer Complete" panel at the bottom of the music window: an icon
// and the words, white on the view's colour. A click hides it.
class MVTransferCompleteView : public MVOverlayView {
public:
    explicit MVTransferCompleteView(QWidget* parent = nullptr);

    // The icon's rectangle: left of the centre by half the text and half the
    // icon and 5 pixels (at 96 DPI) more, squeezed to the panel's height.
    static QRect imageRect(const QRect& client, int textWidth, const QSize& imageSize, double s);
    // Where the text is centred.
    static QRect textRect(const QRect& client, int imageWidth, double s);

protected:
    void paintEvent(QPaintEvent* event) override;
};
