#pragma once

#include <QtCore/QAbstractTableModel>

#include <memory>

class MVUniversalPlaylist;
class MVUniversalPlaylistTrack;

// The rows of the tracks list: one per track of the shown playlist, ten
// columns, the texts of title, artist, album and time.
class MVTracksTableModel : public QAbstractTableModel {
public:
    static constexpr int TitleColumn = 3;
    static constexpr int TimeColumn = 6;

    explicit MVTracksTableModel(QObject* parent = nullptr);

    // Resets the rows when their number changes; else tells the view that
    // every cell changed.
    void setPlaylist(const std::shared_ptr<MVUniversalPlaylist>& playlist);
    std::shared_ptr<MVUniversalPlaylist> playlist() const { return playlist_; }
    // Null beyond the playlist's tracks.
    const MVUniversalPlaylistTrack* track(int row) const;

    // The cell's text: columns 3 to 6, nothing elsewhere.
    static QString cellText(const MVUniversalPlaylistTrack& track, int column);
    // "3:05" from seconds.
    static QString durationText(int seconds);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<MVUniversalPlaylist> playlist_;
    int rows_ = 0;
};
