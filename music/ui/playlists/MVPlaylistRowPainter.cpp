/*
 * Paints a playlist row from left to right and top to bottom: art, up to three lines of text,
 * check button, separator. Each text line returns the top of the next, so the note follows the
 * song count. The rectangle returned tells the caller where a button was really drawn.
 */
#include "music/ui/playlists/MVPlaylistRowPainter.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/base/MVSyncCheckButton.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/playlists/MVPlaylistRowGeometry.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

void drawRowImage(QPainter& painter, const QRect& target, const CGdiPlusBitmap& image) {
    // An image without a bitmap is skipped, leaving the background as it is.
    if (image.bitmap())
        painter.drawImage(QRectF(target), *image.bitmap());
}

// Draws one line of text from the top left and answers where the next starts.
int drawLine(QPainter& painter, int x, int y, int right, const QString& text, const QFont& font, const QColor& colour) {
    painter.setFont(font);
    painter.setPen(colour);
    // The line step is the font's height plus a fixed 4 pixels: with a height of 20, a line at 30
    // puts the next at 54.
    const int height = QFontMetrics(font).height();
    MVTextFlags::draw(painter, QRect(x, y, std::max(0, right - x), height), text,
                      MVTextFlags::SingleLine | MVTextFlags::EndEllipsis | MVTextFlags::NoPrefix);
    return y + height + 4;
}

}  // namespace

void MVPlaylistRowPainter::drawArtwork(QPainter& painter, const QRect& square, const Row& row) {
    const std::vector<QRect> cells = MVPlaylistRowGeometry::artworkCells(square, static_cast<int>(row.images.size()));
    if (cells.empty()) {
        drawRowImage(painter, square, row.placeholder);
        return;
    }
    // There are never more cells than images: one cell for one to three images, four for four or
    // more. So two or three images show only the first.
    for (size_t i = 0; i < cells.size(); ++i)
        drawRowImage(painter, cells[i], row.images[i]);
}

QRect MVPlaylistRowPainter::draw(QPainter& painter, const QRect& rowRect, const Row& row, double s) {
    if (!row.playlist)
        return QRect();
    // Keeps the pen, font and render hint set here from leaking into the caller's painter; the
    // early return above comes before it, so save and restore stay paired.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawArtwork(painter, MVPlaylistRowGeometry::artwork(rowRect, s), row);

    const QRect button = MVPlaylistRowGeometry::checkButton(rowRect, s);
    const QPoint origin = MVPlaylistRowGeometry::textOrigin(rowRect, s);
    // Text ends where the button begins, even when no button is drawn, so lines are cut at the
    // same place in all rows.
    const int right = button.left();
    const MVFontHelper& fonts = MVFontHelper::instance();
    int y = drawLine(painter, origin.x(), origin.y(), right, QString::fromStdString(row.playlist->name()),
                     fonts.font(MVFontHelper::Regular, false, 25 * s), QColor("#2d2e32"));
    const QFont small = fonts.font(MVFontHelper::Regular, false, 15 * s);
    y = drawLine(painter, origin.x(), y, right, QString::fromStdString(MVMusicStrings::songCount(row.playlist)), small,
                 QColor("#00B0B9"));
    // A row that waits for a folder on the watch says which and why, in the
    // note's place: whether the playlist is found or updated matters less
    // while nothing is sent or removed.
    std::string note = row.item ? row.item->unreadFolderNote() : std::string();
    if (note.empty() && row.item)
        note = MVMusicStrings::playlistNote(row.item->note());
    if (!note.empty())
        drawLine(painter, origin.x(), y, right, QString::fromStdString(note), small, QColor("#884cff"));

    QRect drawn;
    if (row.item) {
        const MVPlaylistSyncStatusCode status = row.item->syncStatus();
        // A status without an image draws no button and leaves the returned rectangle empty.
        if (MVSyncCheckButton::imageName(status)) {
            drawn = button;
            painter.fillRect(button, Qt::white);
            MVSyncCheckButton::draw(painter, button, status);
        }
    }
    painter.fillRect(MVPlaylistRowGeometry::separator(rowRect), QColor("#C1C1C1"));
    painter.restore();
    return drawn;
}
