#pragma once

#include <QtCore/QRect>

// Where the parts of the playlists page and of its empty-list panel go for
// a client size and the screen scale s. Lengths are fractions of the
// client's width or height, or pixels written for 96 DPI, all truncated.
class MVPlaylistsViewLayout {
public:
    struct Page {
        QRect topSeparator;
        QRect title;
        QRect refreshButton;
        QRect spinner;
        QRect createButton;
        QRect lowerSeparator;
        QRect table;
        // The empty-list panel covers the create button and the lower
        // separator as well as the table.
        QRect noPlaylistsPanel;
    };

    struct NoPlaylistsPanel {
        QRect header;
        QRect title;
        QRect text;
        QRect button;
    };

    static Page page(int width, int height, double s);
    static NoPlaylistsPanel noPlaylistsPanel(int width, int height, double s);
};
