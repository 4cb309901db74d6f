#pragma once

#include "music/library/CGdiPlusBitmap.h"

#include <QtCore/QRect>

#include <memory>
#include <vector>

class MVShownPlaylistItem;
class MVUniversalPlaylist;
class QPainter;

// Draws one row of the playlists table: the album art, the name, the song
// count and the note, the check button of the item's status and the
// separator line.
class MVPlaylistRowPainter {
public:
    struct Row {
        std::shared_ptr<MVUniversalPlaylist> playlist;
        // Empty for a playlist the snapshot does not know: no button, no note.
        std::shared_ptr<MVShownPlaylistItem> item;
        // The album art's cached images; none draws the placeholder.
        std::vector<CGdiPlusBitmap> images;
        CGdiPlusBitmap placeholder;
    };

    // Answers the check button's rectangle when an image was drawn there,
    // else an empty rectangle.
    static QRect draw(QPainter& painter, const QRect& rowRect, const Row& row, double s);

    static void drawArtwork(QPainter& painter, const QRect& square, const Row& row);
};
