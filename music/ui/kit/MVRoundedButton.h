#pragma once

#include "music/context/texts/MVUIColors.h"

#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>

#include <cstdint>

// A pill-shaped push button filled with a colour chosen by its state, with
// its text centred in white. What lies outside the pill shows the parent.
class MVRoundedButton : public QAbstractButton {
public:
    // Button states the colour is chosen by.
    static constexpr unsigned StateChecked = 0x1;
    static constexpr unsigned StatePushed = 0x4;
    static constexpr unsigned StateFocus = 0x8;
    // A state of its own for the third colour; a push button does not
    // report it.
    static constexpr unsigned StateThird = 0x10;

    struct Colors {
        uint32_t normal = MVUIColors::NoColor;
        uint32_t checkedOrFocused = MVUIColors::NoColor;
        uint32_t third = MVUIColors::NoColor;
        uint32_t pushed = MVUIColors::NoColor;
    };

    explicit MVRoundedButton(QWidget* parent = nullptr);

    // COLORREF values, NoColor where unset. Set by the owner.
    Colors colors;

    // Checked or focused first, then the third state, then pushed (the
    // normal colour when no pushed one is set), else normal.
    static uint32_t fillColor(unsigned buttonState, const Colors& colors);
    // The pill the button fills: its rectangle grown by one pixel at the
    // top, with half circles as high as that at both ends.
    static QPainterPath pillPath(const QRect& rect);
    unsigned buttonState() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
