/*
 * Feeds the tracks list's view from the playlist it was last given. setPlaylist stores the
 * playlist with its row count and notifies the view, which then asks rowCount, data and
 * headerData. The row count is a snapshot, while track reads the playlist's tracks afresh on each
 * call, so setPlaylist must be called again when tracks were added or removed. cellText and
 * durationText are static and work without a model.
 */
#include "music/ui/tracks/MVTracksTableModel.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/tracks/MVTracksRules.h"

#include <boost/format.hpp>

namespace {

constexpr unsigned SongHeading = 123;
constexpr unsigned ArtistHeading = 128;
constexpr unsigned AlbumHeading = 129;
constexpr unsigned TimeHeading = 142;
constexpr unsigned DurationFormat = 143;

}  // namespace

MVTracksTableModel::MVTracksTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void MVTracksTableModel::setPlaylist(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    const int rows = playlist ? static_cast<int>(playlist->tracks().size()) : 0;
    if (rows != rows_) {
        // The playlist and the count must change between the begin and end calls, because views
        // drop their indexes and selection here and ask for everything again after the end.
        beginResetModel();
        playlist_ = playlist;
        rows_ = rows;
        endResetModel();
        return;
    }
    // With an unchanged count the indexes stay valid, so the view can keep its selection and
    // scroll position and only redraws.
    playlist_ = playlist;
    // An empty list has no last row from which to build the range's end.
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, MVTracksRules::ColumnCount - 1));
}

const MVUniversalPlaylistTrack* MVTracksTableModel::track(int row) const {
    if (!playlist_ || row < 0)
        return nullptr;
    const std::vector<MVUniversalPlaylistTrack*> tracks = playlist_->tracks();
    // The playlist may have fewer tracks by now than rows_ says; such a row gets null and data
    // then returns nothing for it.
    return row < static_cast<int>(tracks.size()) ? tracks[static_cast<size_t>(row)] : nullptr;
}

QString MVTracksTableModel::durationText(int seconds) {
    // A negative duration is shown as zero. 185 seconds split into 3 and 5; hours are not split
    // off, so 3725 seconds give 62 and 5.
    const int whole = seconds < 0 ? 0 : seconds;
    try {
        return QString::fromStdString((boost::format(MVMusicStrings::loadString(DurationFormat)) % (whole / 60) %
                                       (whole % 60))
                                          .str());
    } catch (const boost::io::format_error&) {
        // Boost throws when the loaded text is malformed or its placeholders do not match the two
        // numbers. This fixed form then still gives 3:05 for 185 seconds.
        return QString::asprintf("%d:%02d", whole / 60, whole % 60);
    }
}

QString MVTracksTableModel::cellText(const MVUniversalPlaylistTrack& track, int column) {
    switch (column) {
    case TitleColumn:
        return QString::fromStdString(track.title());
    case TitleColumn + 1:
        return QString::fromStdString(track.artist());
    case TitleColumn + 2:
        return QString::fromStdString(track.album());
    case TimeColumn:
        return durationText(track.duration());
    default:
        return QString();
    }
}

int MVTracksTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so Qt expects zero under a valid parent; columnCount does the
    // same.
    return parent.isValid() ? 0 : rows_;
}

int MVTracksTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : MVTracksRules::ColumnCount;
}

QVariant MVTracksTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    const MVUniversalPlaylistTrack* shown = track(index.row());
    return shown ? QVariant(cellText(*shown, index.column())) : QVariant();
}

QVariant MVTracksTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    unsigned id = 0;
    switch (section) {
    case TitleColumn:
        id = SongHeading;
        break;
    case TitleColumn + 1:
        id = ArtistHeading;
        break;
    case TitleColumn + 2:
        id = AlbumHeading;
        break;
    case TimeColumn:
        id = TimeHeading;
        break;
    default:
        // The base class would give the section's number plus one, so the columns without a
        // heading need this empty text.
        return QString();
    }
    return QString::fromStdString(MVMusicStrings::loadString(id));
}
