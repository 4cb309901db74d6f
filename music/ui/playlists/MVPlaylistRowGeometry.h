#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <vector>

// Where the parts of a playlists table row go, for a row rectangle and the
// screen scale s; sizes are written for 96 DPI and truncated to pixels.
class MVPlaylistRowGeometry {
public:
    static int rowHeight(double s);
    // The 70-pixel album-art square, 15 pixels in and centred on the row.
    static QRect artwork(const QRect& row, double s);
    // The left end and top of the first text line.
    static QPoint textOrigin(const QRect& row, double s);
    static QRect checkButton(const QRect& row, double s);
    // The one-pixel line along the bottom, 15 pixels in from both sides.
    static QRect separator(const QRect& row);
    // Where the images of the art go: none without images, the whole square
    // for one to three, a 2 x 2 grid of half-side cells for four or more.
    static std::vector<QRect> artworkCells(const QRect& artwork, int imageCount);
};
