#pragma once

#include <QtGui/QPainterPath>

// Builds Qt paths from the kit's shape descriptions, which give arcs by
// bounding box, start angle and sweep in degrees turning clockwise on the
// screen, and join each new piece to the figure with a straight line.
class MVGdiPath {
public:
    static void addArc(QPainterPath& path, const QRectF& box, double startAngle, double sweepAngle);
    static void addLine(QPainterPath& path, const QPointF& from, const QPointF& to);

    // The kit's pill between left and right, top and bottom: half circles
    // of diameter d at both ends joined by straight edges, closed.
    static QPainterPath pill(double left, double top, double right, double bottom, double d);
};
