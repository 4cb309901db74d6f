/*
 * Paints a pill in a colour picked from the button's current state, then the text over it. The
 * state is gathered as bit flags at each paint, and the colour choice is a pure function of those
 * flags and the owner's colours.
 */
#include "music/ui/kit/MVRoundedButton.h"

#include "music/ui/kit/MVGdiPath.h"
#include "music/ui/kit/MVViewUtils.h"

#include <QtGui/QPainter>

MVRoundedButton::MVRoundedButton(QWidget* parent) : QAbstractButton(parent) {}

uint32_t MVRoundedButton::fillColor(unsigned buttonState, const Colors& colors) {
    // An unset colour lets the next state decide: a button both focused and pressed, with no focus
    // colour, takes the pushed one.
    if ((buttonState & (StateChecked | StateFocus)) && colors.checkedOrFocused != MVUIColors::NoColor)
        return colors.checkedOrFocused;
    if ((buttonState & StateThird) && colors.third != MVUIColors::NoColor)
        return colors.third;
    if ((buttonState & StatePushed) && colors.pushed != MVUIColors::NoColor)
        return colors.pushed;
    return colors.normal;
}

QPainterPath MVRoundedButton::pillPath(const QRect& rect) {
    const double left = rect.x();
    const double top = rect.y() - 1;
    const double right = rect.x() + rect.width();
    const double bottom = rect.y() + rect.height();
    // A rectangle at 0, 0 of 100 by 30 runs from -1 to 30, so the circles are 31 across.
    return MVGdiPath::pill(left, top, right, bottom, bottom - top);
}

unsigned MVRoundedButton::buttonState() const {
    unsigned state = 0;
    if (isChecked())
        state |= StateChecked;
    if (isDown())
        state |= StatePushed;
    if (hasFocus())
        state |= StateFocus;
    return state;
}

void MVRoundedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.save();
    painter.setClipPath(pillPath(rect()));
    painter.fillRect(rect(), MVUIColors::fromColorRef(fillColor(buttonState(), colors)));
    // Drops the clip, so the text is not cut by the pill's edge.
    painter.restore();
    painter.setFont(font());
    MVViewUtils::drawButtonText(painter, rect(), text());
}
