#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <memory>

class MVTracksTableModel;
class MVUniversalPlaylistTrack;

// Draws every cell of the tracks list: a grey line under columns 1 to 8,
// the texts, the status icon (or a place for the transfer spinner), and on
// the row whose icons are shown the move arrows and the delete icon.
class MVTracksCellPainter : public QStyledItemDelegate {
public:
    struct State {
        bool playlistSelected = false;
        bool canEdit = false;
        // The row that shows the arrows and the delete icon; -1 for none.
        int iconRow = -1;
    };

    explicit MVTracksCellPainter(const MVTracksTableModel& model, QObject* parent = nullptr);

    State state;
    // Called with the status cell of the row whose track is being
    // transferred, where its spinner belongs.
    std::function<void(const QRect& cell)> placeSpinner;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's texts drawn at the columns' places on white; a null pixmap
    // without a track.
    static QPixmap createDragImage(const MVUniversalPlaylistTrack* track, const QRect& rowRect,
                                   const std::function<QRect(int column)>& columnRect);

    static uint32_t textColor();
    static void drawCellText(QPainter& painter, const QRect& rect, const QString& text);

private:
    void drawStatus(QPainter& painter, const QRect& cell, const MVUniversalPlaylistTrack& track) const;
    void drawHandles(QPainter& painter, const QRect& cell, int row, int column) const;

    const MVTracksTableModel& model_;
};
