/*
 * Fills the widget with a two-colour gradient whose end point comes from the current size at each
 * paint, so it spans the view after a resize.
 */
#include "music/ui/kit/MVGradientView.h"

#include "music/context/texts/MVUIColors.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

MVGradientView::MVGradientView(uint32_t startColor, uint32_t endColor, int direction, QWidget* parent)
    : QWidget(parent), startColor(startColor), endColor(endColor), direction(direction) {}

void MVGradientView::paintEvent(QPaintEvent*) {
    // Values other than LeftToRight, unknown ones included, run top to bottom.
    const QPointF end = direction == LeftToRight ? QPointF(width(), 0) : QPointF(0, height());
    QLinearGradient gradient(QPointF(0, 0), end);
    gradient.setColorAt(0, MVUIColors::fromArgb(startColor));
    gradient.setColorAt(1, MVUIColors::fromArgb(endColor));
    // Tiled, as the brush repeats beyond its end point.
    gradient.setSpread(QGradient::RepeatSpread);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}
