/*
 * Computes the balloon's window rectangle from a screen point, and from that rectangle the arrow,
 * clipping region, outline and close box. place() and arrowX() have to agree: both use
 * ArrowSideOffset, so the arrow tip lands on the point the balloon was placed for. windowRegion()
 * and outline() take the same arrowX and placement, or the drawn border would leave the window's
 * shape.
 */
#include "music/ui/kit/MVTooltipGeometry.h"

#include "music/ui/kit/MVGdiPath.h"

#include <QtGui/QPolygon>

namespace {

struct Edges {
    int left;
    int top;
    int right;
    int bottom;
};

// Right and bottom are exclusive, x + width and y + height, one more than QRect::right() and
// bottom() return.
Edges edgesOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

// A rectangle from its edges, each coordinate truncated.
QRect fromEdges(double left, double top, double right, double bottom) {
    const int l = static_cast<int>(left);
    const int t = static_cast<int>(top);
    return QRect(l, t, static_cast<int>(right) - l, static_cast<int>(bottom) - t);
}

// The curve is flattened and rounded to whole pixels, because a region is built from an integer
// polygon.
QRegion roundedRegion(const QRect& rect, double s) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), 4 * s, 4 * s);
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

QRegion triangle(double x1, double y1, double x2, double y2, double x3, double y3) {
    QPolygon polygon;
    polygon << QPoint(static_cast<int>(x1), static_cast<int>(y1)) << QPoint(static_cast<int>(x2), static_cast<int>(y2))
            << QPoint(static_cast<int>(x3), static_cast<int>(y3));
    return QRegion(polygon, Qt::WindingFill);
}

}  // namespace

int MVTooltipGeometry::arrowWidth(double s) {
    return static_cast<int>(20 * s);
}

// Truncated, not rounded: a scale of 1.25 gives 12.
int MVTooltipGeometry::arrowHeight(double s) {
    return static_cast<int>(10 * s);
}

// With a client from 0 to 100 the tip is at 18, 82 or, for any other alignment, 50.
int MVTooltipGeometry::arrowX(const QRect& client, int alignment) {
    const Edges e = edgesOf(client);
    switch (alignment) {
    case NearLeft:
        return e.left + ArrowSideOffset;
    case NearRight:
        return e.right - ArrowSideOffset;
    default:
        return (e.left + e.right) / 2;
    }
}

QRegion MVTooltipGeometry::windowRegion(const QRect& client, double s, int placement, int arrowX) {
    const Edges e = edgesOf(client);
    const double a = 10 * s;
    if (placement == Below) {
        // The triangle's base lies one pixel inside the body, so no gap opens where the two join.
        return roundedRegion(fromEdges(e.left, e.top + a, e.right, e.bottom), s)
            .united(triangle(arrowX - a, e.top + a + 1, arrowX + a, e.top + a + 1, arrowX, e.top));
    }
    // At scale 1 a client 60 high, placed Above, has a body down to 50, the arrow's base at 49 and
    // its tip at 60.
    const double bodyBottom = placement == Above ? e.bottom - a : e.bottom;
    return roundedRegion(fromEdges(e.left, e.top, e.right, bodyBottom), s)
        .united(triangle(arrowX - a, e.bottom - a - 1, arrowX + a, e.bottom - a - 1, arrowX, e.bottom));
}

// Runs clockwise from the top-left corner, taking in the arrow on the top or bottom edge. The
// order of the calls matters, as each line starts where the previous piece ended.
QPainterPath MVTooltipGeometry::outline(const QRect& client, double s, int placement, int arrowX) {
    const Edges e = edgesOf(client);
    const double a = 10 * s;
    const double d = 8 * s;
    const double r = 4 * s;
    const bool below = placement == Below;
    const double t = below ? e.top + a : e.top;
    // For a 100 by 60 client at scale 1, placed Above, t is 0, b is 48 and right is 98.
    const double b = below ? e.bottom - 2 : e.bottom - 2 - a;
    const double right = e.right - 2;

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    MVGdiPath::addArc(path, QRectF(e.left, t, d, d), 180, 90);
    if (below) {
        path.lineTo(arrowX - a - 1, t);
        path.lineTo(arrowX, e.top);
        path.lineTo(arrowX + a + 1, t);
    }
    path.lineTo(right - r, t);
    MVGdiPath::addArc(path, QRectF(right - d, t, d, d), 270, 90);
    MVGdiPath::addLine(path, QPointF(right, t + r), QPointF(right, b - r));
    MVGdiPath::addArc(path, QRectF(right - d, b - d, d, d), 0, 90);
    if (!below) {
        path.lineTo(arrowX + a + 1, b);
        path.lineTo(arrowX, e.bottom - 1);
        path.lineTo(arrowX - a - 1, b);
    }
    path.lineTo(e.left + r, b);
    MVGdiPath::addArc(path, QRectF(e.left, b - d, d, d), 90, 90);
    MVGdiPath::addLine(path, QPointF(e.left, b - r), QPointF(e.left, t + r));
    path.closeSubpath();
    return path;
}

// At scale 1 the box is 9 pixels square and 7 away from both the top and the right edge: a client
// 100 wide puts it at (84, 7).
QRect MVTooltipGeometry::closeBox(const QRect& client, double s) {
    const Edges e = edgesOf(client);
    const int side = static_cast<int>(9 * s);
    return QRect(static_cast<int>(e.right - 16 * s), static_cast<int>(e.top + 7 * s), side, side);
}

// Only margins that are zero on all four sides are replaced; a single nonzero side keeps the
// others at 0.
QMargins MVTooltipGeometry::effectiveMargins(const QMargins& margins) {
    if (margins.isNull())
        return QMargins(5, 5, 5, 5);
    return margins;
}

// With p (200, 300), text 80 by 16, margins of 5, scale 1, Above and Middle, the result is 90 by
// 36 at (155, 264), so its bottom edge meets p.
QRect MVTooltipGeometry::place(const QPoint& p, const QSize& bubble, const QMargins& margins, double s, int placement,
                               int alignment, const std::optional<QSize>& secondary) {
    const QMargins m = effectiveMargins(margins);
    const int bw = bubble.width();
    const int bh = bubble.height();
    int height = static_cast<int>(bh + s * (10 + m.top() + m.bottom()));
    int width = static_cast<int>(bw + s * (m.left() + m.right()));
    int y = placement == Above ? static_cast<int>(p.y() - bh - s * (10 + m.top() + m.bottom())) : p.y();
    int x;
    if (alignment == NearLeft)
        x = p.x() - ArrowSideOffset;
    else if (alignment == NearRight)
        x = p.x() + ArrowSideOffset - width;
    else
        x = p.x() - width / 2;

    // Continuing that example, a second line of 100 by 14 makes it 110 by 60 at (145, 240): y
    // rises by the added height and x moves by half the added width, which keeps the tip on p.
    // NearLeft needs no shift, as its arrow is measured from the left edge.
    if (secondary) {
        const int w2 = secondary->width();
        const int h2 = secondary->height();
        height = static_cast<int>(height + h2 + 10 * s);
        if (placement == Above)
            y = static_cast<int>(y - (h2 + 10 * s));
        if (bw < w2) {
            width += w2 - bw;
            if (alignment == NearRight)
                x -= w2 - bw;
            else if (alignment == Middle)
                x -= (w2 - bw) / 2;
        }
    }
    return QRect(x, y, width, height);
}
