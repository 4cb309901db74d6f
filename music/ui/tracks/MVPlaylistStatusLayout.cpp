/*
 * Turns measured text widths into rectangles by arithmetic alone, keeping no state. The name and
 * summary are laid out from the left, the note back from the right edge. The name gives way first:
 * fittedNameWidth() runs before the rest because the summary starts where the fitted name ends.
 */
#include "music/ui/tracks/MVPlaylistStatusLayout.h"

#include "music/ui/base/MVSyncCheckButton.h"

namespace {

int statusPx(double value) {
    return static_cast<int>(value);
}

// The wider margin clears the pencil, whose right edge is at 43.
double margin(bool canRename) {
    return canRename ? 45 : 15;
}

// QRect includes its bottom-right point, hence the minus 1: edges 13 and 43 give a width of 30.
QRect edges(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

int MVPlaylistStatusLayout::fittedNameWidth(int width, double s, bool canRename, int nameWidth, int summaryWidth,
                                            int noteWidth) {
    // At scale 1, width 600, a renameable name of 400, a summary of 150 and no note: 550 exceeds
    // 508, so the name gets 600 - 150 - 137 = 313.
    if (nameWidth + summaryWidth > width - noteWidth - 92 * s)
        return statusPx(width - noteWidth - summaryWidth - (margin(canRename) + 92) * s);
    return nameWidth;
}

QRect MVPlaylistStatusLayout::pencil(const QRect& client, double s) {
    const int mid = client.height() / 2;
    return edges(statusPx(13 * s), statusPx(mid - 15 * s), statusPx(43 * s), statusPx(mid + 15 * s));
}

QRect MVPlaylistStatusLayout::initialNameBox(const QRect& client) {
    return edges(15, 0, client.width() - 15, client.height());
}

MVPlaylistStatusLayout::Parts MVPlaylistStatusLayout::layout(const QRect& client, double s, bool canRename,
                                                             const QSize& name, int summaryWidth, int noteWidth) {
    const int width = client.width();
    const int height = client.height();
    const int mid = height / 2;
    const double m = margin(canRename) * s;
    const int nameWidth = fittedNameWidth(width, s, canRename, name.width(), summaryWidth, noteWidth);

    Parts parts;
    parts.pencil = pencil(client, s);
    parts.nameBox = edges(statusPx(m), mid - name.height() / 2, statusPx(m + nameWidth + 4), mid + name.height() / 2);
    // With margin 45 and name width 100 at scale 1, the summary starts at 145 + 15 = 160.
    const int x0 = statusPx(m + nameWidth);
    parts.summary = edges(statusPx(x0 + 15 * s), 0, statusPx(x0 + 15 * s + summaryWidth), height);
    if (noteWidth > 0)
        parts.note = edges(statusPx(width - noteWidth - 62 * s), 0, statusPx(width - 62 * s), height);
    parts.checkButton = MVSyncCheckButton::rect(width, mid, s);
    return parts;
}
