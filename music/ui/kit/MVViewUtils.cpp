/*
 * Measures the text that a widget shows and derives sizes and positions from it. The widget's text
 * is found by its run-time type, and textWidth turns it into whole pixels for the sizing and
 * drawing functions alike. Fitting changes a widget's size, while the rounded button's size is
 * just answered and left to the caller to apply.
 */
#include "music/ui/kit/MVViewUtils.h"

#include "music/ui/kit/MVLabelView.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <cmath>

// The window must not be null: when no cast matches, its title is read.
QString MVViewUtils::windowText(const QWidget* window) {
    if (auto* label = dynamic_cast<const MVLabelView*>(window))
        return label->text();
    if (auto* button = dynamic_cast<const QAbstractButton*>(window))
        return button->text();
    if (auto* label = dynamic_cast<const QLabel*>(window))
        return label->text();
    if (auto* edit = dynamic_cast<const QLineEdit*>(window))
        return edit->text();
    return window->windowTitle();
}

int MVViewUtils::textWidth(const QFont& font, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QRect MVViewUtils::fitToText(QWidget* window) {
    if (!window)
        return QRect();
    const QFontMetrics metrics(window->font());
    QRect rect = window->geometry();
    // The new size keeps the top-left corner, so a caller that wants the widget centred has to
    // place it again.
    rect.setSize(QSize(textWidth(window->font(), windowText(window)), metrics.height()));
    window->setGeometry(rect);
    window->update();
    return rect;
}

// The width depends on the window's present height, so set that first: text 150 wide in a window
// 30 high gives 180. The height answered is that of a text line, not of the window.
QSize MVViewUtils::roundedButtonSize(const QWidget* window) {
    if (!window)
        return QSize();
    const QFontMetrics metrics(window->font());
    return QSize(textWidth(window->font(), windowText(window)) + window->height(), metrics.height());
}

// In a rectangle at left 10 and 100 wide, text 61 wide starts at 10 + 39 / 2 = 29; text 120 wide
// starts at 10 and runs over the right edge.
QPoint MVViewUtils::buttonTextOrigin(const QRect& rect, int textWidth, int lineHeight) {
    const int x = textWidth < rect.width() ? rect.left() + (rect.width() - textWidth) / 2 : rect.left();
    const int y = lineHeight < rect.height() ? rect.top() + (rect.height() - lineHeight) / 2 : rect.top();
    return QPoint(x, y);
}

void MVViewUtils::drawButtonText(QPainter& painter, const QRect& rect, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    const QPoint origin = buttonTextOrigin(rect, textWidth(painter.font(), text), metrics.height());
    painter.save();
    painter.setPen(Qt::white);
    // The origin is the text's top-left corner.
    painter.drawText(origin + QPoint(0, metrics.ascent()), text);
    painter.restore();
}
