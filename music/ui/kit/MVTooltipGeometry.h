#pragma once

#include <QtCore/QMargins>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <optional>

// The shape and placement of the balloon tooltip, as pure functions of its
// rectangle, the screen scale s, its margins, placement and arrow alignment.
// Sizes are written for 96 DPI and scaled by s, except the arrow's distance
// from the side, which stays 18 pixels.
class MVTooltipGeometry {
public:
    // The balloon stands above its tool with the arrow at the bottom, or
    // below it with the arrow at the top.
    enum Placement : int { Above = 0, Below = 1 };
    // Where the arrow sits along the balloon.
    enum Alignment : int { Middle = 0, NearLeft = 1, NearRight = 2 };

    static constexpr int ArrowSideOffset = 18;

    static int arrowWidth(double s);
    static int arrowHeight(double s);

    // The arrow tip's x in the client rectangle.
    static int arrowX(const QRect& client, int alignment);
    // The window's shape: the rounded body and the arrow.
    static QRegion windowRegion(const QRect& client, double s, int placement, int arrowX);
    // The outline drawn around the body and arrow, kept two pixels inside the
    // right and bottom edges.
    static QPainterPath outline(const QRect& client, double s, int placement, int arrowX);
    // The close box near the top-right corner.
    static QRect closeBox(const QRect& client, double s);

    // Margins that are all 0 count as 5 on every side.
    static QMargins effectiveMargins(const QMargins& margins);
    // The balloon's screen rectangle for a tool whose centre is at p, whose
    // text takes bubble, with an optional second line of the given size.
    static QRect place(const QPoint& p, const QSize& bubble, const QMargins& margins, double s, int placement,
                       int alignment, const std::optional<QSize>& secondary);
};
