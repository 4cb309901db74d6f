/*
 * Paints the whole widget in its colour through a static helper that other painting code can call
 * with its own painter.
 */
#include "music/ui/kit/MVColoredView.h"

#include "music/context/texts/MVUIColors.h"

#include <QtGui/QPainter>

MVColoredView::MVColoredView(QWidget* parent) : QWidget(parent) {}

void MVColoredView::fill(QPainter& painter, const QRect& rect, uint32_t argb) {
    painter.save();
    // The top byte is the alpha: 0x80FFFFFF gives 0x80, so source mode is set and the fill
    // overwrites the pixels. Saving and restoring keeps this mode from the caller's later drawing.
    if ((argb >> 24) != 0xFF) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.fillRect(rect, MVUIColors::fromArgb(argb));
    painter.restore();
}

void MVColoredView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fill(painter, rect(), color);
}
