#pragma once

#include "music/context/MVPlaylistSyncStatus.h"

#include <QtCore/QRect>

#include <array>
#include <memory>
#include <string>

class MVUniversalPlaylist;
class MVUniversalPlaylistTrack;

// The rules of the tracks screen that need no window: which playlists may be
// edited, the column widths, each track's status icon and tooltip, where a
// dragged row lands and what a drop from outside may do.
class MVTracksRules {
public:
    static constexpr int ColumnCount = 10;
    static constexpr int StatusColumn = 7;
    static constexpr int DeleteColumn = 8;
    using Widths = std::array<int, ColumnCount>;

    // The playlist is one the user made in the program (its local side's
    // source type is 4).
    static bool isEditable(const std::shared_ptr<MVUniversalPlaylist>& playlist);
    // The sync status says the playlist is only on the computer (nothing to
    // sync, or not chosen): below 2.
    static bool isOnlyOnComputer(MVPlaylistSyncStatusCode status);
    // The sync status says the playlist is on its way to or from the watch
    // (uploading, deleting, queued, queued for removal): 2 to 5.
    static bool isInTransit(MVPlaylistSyncStatusCode status);
    // Editable, no track search or load of it running, and only on the
    // computer.
    static bool canEdit(bool editable, int activity, MVPlaylistSyncStatusCode status);

    // The widths the list starts with, for its client width W.
    static Widths initialWidths(int width, double s);
    // The widths after each reload: a narrower reserve and no handle columns
    // when the playlist cannot be edited. Columns 0 and 9 keep what they had.
    static Widths layoutWidths(int width, double s, bool canEdit, const Widths& current);

    // The key of the track the running operation transfers now; empty when
    // none runs.
    static std::string transferKey(const MVUniversalPlaylist& playlist);
    // Whether the row's track is the one being transferred (keys compared
    // without regard to case).
    static bool isTransferring(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track);
    // The "PNG" resource of the track's status; null for none.
    static const char* statusIcon(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track,
                                  bool playlistSelected);
    // The track's problem in the UI language, "New Song", or "".
    static std::string tooltipText(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track,
                                   bool playlistSelected);

    // The size-s square centred in the rectangle.
    static QRect centredSquare(const QRect& cell, int side);
    // The row a dragged track lands at: the row under the point, one further
    // when the point is below the row's middle; -1 off every row.
    static int dropIndex(int row, const QRect& rowRect, const QPoint& point);
    // Files from outside may be linked into the user's own playlists while
    // they are not in transit.
    static bool acceptsDrop(bool internalPlaylist, MVPlaylistSyncStatusCode status);
    static bool addButtonEnabled(bool playlistShown, MVPlaylistSyncStatusCode status);
};
