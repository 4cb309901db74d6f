/*
 * Paints the cells of the track list and the picture of a dragged row. Each cell is filled white
 * first; the status column then gets an icon or a spinner, other columns the edit handles and the
 * track's text. What depends on the screen, such as the row with handles, is read from the state
 * member at paint time, so a change there shows only after a repaint.
 */
#include "music/ui/tracks/MVTracksCellPainter.h"

#include "music/context/texts/MVUIColors.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/tracks/MVTracksRules.h"
#include "music/ui/tracks/MVTracksTableModel.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QPainter>

namespace {

int cellPx(double value) {
    return static_cast<int>(value);
}

// Draws the resource image into the rectangle; nothing when it is missing.
bool drawImage(QPainter& painter, const char* name, const QRectF& target) {
    CGdiPlusBitmapResource image;
    // False lets the caller choose a substitute; drawStatus() blanks the square, while the handles
    // are simply left out.
    if (!image.load(name, CGdiPlusBitmapResource::PngType) || !image.bitmap())
        return false;
    painter.drawImage(target, *image.bitmap());
    return true;
}

}  // namespace

MVTracksCellPainter::MVTracksCellPainter(const MVTracksTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

uint32_t MVTracksCellPainter::textColor() {
    return MVUIColors::colorRefFromHex("#1D414F");
}

void MVTracksCellPainter::drawCellText(QPainter& painter, const QRect& rect, const QString& text) {
    MVTextFlags::draw(painter, rect, text,
                      MVTextFlags::SingleLine | MVTextFlags::VCenter | MVTextFlags::EndEllipsis |
                          MVTextFlags::PathEllipsis | MVTextFlags::WordEllipsis | MVTextFlags::NoPrefix);
}

void MVTracksCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QRect cell = option.rect;
    const int column = index.column();
    // The view's painter serves other cells too, so the pen, font and render hint set below, also
    // in the helpers, must be undone at the end.
    painter->save();
    // The base delegate's paint isn't called, so a selected row gets no highlight from it.
    painter->fillRect(cell, Qt::white);
    if (column >= 1 && column <= MVTracksRules::DeleteColumn) {
        painter->setPen(MVUIColors::fromColorRef(MVUIColors::colorRefFromHex("#DCDCDC")));
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    }
    // May be null; the background, line and handles are still drawn then, but no text or status.
    const MVUniversalPlaylistTrack* track = model_.track(index.row());
    if (column == MVTracksRules::StatusColumn) {
        if (track && !cell.isEmpty())
            drawStatus(*painter, cell, *track);
    } else {
        drawHandles(*painter, cell, index.row(), column);
        if (track) {
            painter->setFont(option.font);
            painter->setPen(MVUIColors::fromColorRef(textColor()));
            drawCellText(*painter, cell, MVTracksTableModel::cellText(*track, column));
        }
    }
    painter->restore();
}

void MVTracksCellPainter::drawStatus(QPainter& painter, const QRect& cell, const MVUniversalPlaylistTrack& track) const {
    const std::shared_ptr<MVUniversalPlaylist> playlist = model_.playlist();
    // Checked before the icon, because a track in transfer shows a spinner widget instead.
    // Painting only reports the cell through the optional callback, which puts the spinner there.
    if (MVTracksRules::isTransferring(*playlist, track)) {
        if (placeSpinner)
            placeSpinner(cell);
        return;
    }
    const QRect square = MVTracksRules::centredSquare(cell, cellPx(10 * platform::ui::getScreenScale()));
    const char* icon = MVTracksRules::statusIcon(*playlist, track, state.playlistSelected);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!icon || !drawImage(painter, icon, square))
        painter.fillRect(square, Qt::white);
}

// Handles appear in one row at most, and only while editing is allowed. An arrow is left out where
// the track can't move: with three rows, row 0 has only the down arrow, row 2 only the up arrow,
// and a lone row has neither.
void MVTracksCellPainter::drawHandles(QPainter& painter, const QRect& cell, int row, int column) const {
    if (!state.canEdit || row != state.iconRow)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (column == 1) {
        const int half = cell.height() / 2;
        if (row > 0)
            drawImage(painter, "ARROWUP.PNG", QRect(cell.left(), cell.top(), cell.width(), half));
        if (row < model_.rowCount() - 1)
            drawImage(painter, "ARROWDOWN.PNG", QRect(cell.left(), cell.top() + half, cell.width(), half));
    } else if (column == MVTracksRules::DeleteColumn) {
        drawImage(painter, "CLOSE.PNG",
                  MVTracksRules::centredSquare(cell, cellPx(10 * platform::ui::getScreenScale())));
    }
}

// Both rectangles must use the same coordinates, as the row's corner is subtracted from each
// column's place: with the row at (0, 60), a column at (40, 60) lands at (40, 0) in the image.
// Without a track or a visible row the result is a null pixmap.
QPixmap MVTracksCellPainter::createDragImage(const MVUniversalPlaylistTrack* track, const QRect& rowRect,
                                             const std::function<QRect(int column)>& columnRect) {
    if (!track || rowRect.isEmpty())
        return QPixmap();
    QPixmap image(rowRect.size());
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(MVFontHelper::instance().font(MVFontHelper::Regular, false, 15 * platform::ui::getScreenScale()));
    painter.setPen(MVUIColors::fromColorRef(textColor()));
    // Relies on the text columns being numbered consecutively from title to time; icons and
    // handles aren't drawn into the image.
    for (int column = MVTracksTableModel::TitleColumn; column <= MVTracksTableModel::TimeColumn; ++column) {
        const QRect place = columnRect(column).translated(-rowRect.left(), -rowRect.top());
        drawCellText(painter, place, MVTracksTableModel::cellText(*track, column));
    }
    return image;
}
