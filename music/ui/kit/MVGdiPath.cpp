/*
 * Turns clockwise angles into Qt's by negating them, and chains pieces into one figure. The first
 * piece sets the starting point; later ones are joined to it by a line.
 */
#include "music/ui/kit/MVGdiPath.h"

void MVGdiPath::addArc(QPainterPath& path, const QRectF& box, double startAngle, double sweepAngle) {
    // Qt turns counter-clockwise for positive angles.
    if (path.isEmpty())
        path.arcMoveTo(box, -startAngle);
    path.arcTo(box, -startAngle, -sweepAngle);
}

void MVGdiPath::addLine(QPainterPath& path, const QPointF& from, const QPointF& to) {
    if (path.isEmpty())
        path.moveTo(from);
    else
        path.lineTo(from);
    path.lineTo(to);
}

QPainterPath MVGdiPath::pill(double left, double top, double right, double bottom, double d) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Clockwise from 90 degrees, the circle's bottom, up its left side to the top.
    addArc(path, QRectF(left, top, d, d), 90, 180);
    addLine(path, QPointF(left + d, top), QPointF(right - d, top));
    addArc(path, QRectF(right - d, top, d, d), -90, 180);
    addLine(path, QPointF(left + d, bottom), QPointF(right - d, bottom));
    path.closeSubpath();
    return path;
}
