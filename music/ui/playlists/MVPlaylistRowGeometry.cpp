/*
 * Computes the rectangles of a table row's parts from the row's rectangle and the scale, without
 * state, so painting and hit testing agree.
 */
#include "music/ui/playlists/MVPlaylistRowGeometry.h"

#include "music/ui/base/MVSyncCheckButton.h"

namespace {

// Truncates, never rounds: 111 * 1.25 = 138.75 gives 138.
int rowPx(double value) {
    return static_cast<int>(value);
}

int mid(const QRect& row) {
    return row.top() + row.height() / 2;
}

}  // namespace

int MVPlaylistRowGeometry::rowHeight(double s) {
    return rowPx(111 * s);
}

QRect MVPlaylistRowGeometry::artwork(const QRect& row, double s) {
    const int side = rowPx(70 * s);
    return QRect(rowPx(row.left() + 15 * s), rowPx(mid(row) - 35 * s), side, side);
}

QPoint MVPlaylistRowGeometry::textOrigin(const QRect& row, double s) {
    // 95 is the art's 15 plus 70 and a gap of 10.
    return QPoint(row.left() + rowPx(95 * s), row.top() + rowPx((row.height() - 70 * s) / 2));
}

QRect MVPlaylistRowGeometry::checkButton(const QRect& row, double s) {
    return MVSyncCheckButton::rect(row.left() + row.width(), mid(row), s);
}

QRect MVPlaylistRowGeometry::separator(const QRect& row) {
    return QRect(row.left() + 15, row.top() + row.height() - 1, row.width() - 30, 1);
}

std::vector<QRect> MVPlaylistRowGeometry::artworkCells(const QRect& artwork, int imageCount) {
    if (imageCount <= 0)
        return {};
    if (imageCount < 4)
        return {artwork};
    // An odd side loses a pixel: 87 gives cells of 43, covering 86.
    const int w = artwork.width() / 2;
    const int h = artwork.height() / 2;
    const int x = artwork.left();
    const int y = artwork.top();
    return {QRect(x, y, w, h), QRect(x + w, y, w, h), QRect(x, y + h, w, h), QRect(x + w, y + h, w, h)};
}
