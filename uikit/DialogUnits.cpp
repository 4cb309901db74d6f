/*
 * Takes two measurements from a font once, then turns template units into pixels with integer
 * arithmetic that drops fractions.
 */
#include "uikit/DialogUnits.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // Dividing the 52 letters' width by 26 gives twice the average, then halving rounds up: 390
    // gives 15, then 8.
    baseX_ = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    baseY_ = metrics.height();
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    return QRect(x * baseX_ / 4, y * baseY_ / 8, width * baseX_ / 4, height * baseY_ / 8);
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(width * baseX_ / 4, height * baseY_ / 8);
}
