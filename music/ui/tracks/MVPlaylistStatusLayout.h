#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>

// Where the parts of the playlist status line go in its client rectangle:
// the pencil, the name box fitted so that the summary and the note keep
// their room, the summary after the name, the note right-aligned before the
// check button. Sizes are written for 96 DPI and truncated to pixels.
class MVPlaylistStatusLayout {
public:
    struct Parts {
        QRect pencil;
        QRect nameBox;
        QRect summary;
        // Empty without a note.
        QRect note;
        QRect checkButton;
    };

    // name is the measured name's width and height; summaryWidth and
    // noteWidth the measured texts' widths (0 without a note). The name
    // starts 45 pixels in when the playlist can be renamed, else 15.
    static Parts layout(const QRect& client, double s, bool canRename, const QSize& name, int summaryWidth,
                        int noteWidth);
    // The name's width after fitting.
    static int fittedNameWidth(int width, double s, bool canRename, int nameWidth, int summaryWidth,
                               int noteWidth);
    static QRect pencil(const QRect& client, double s);
    // The name box as made, before any playlist is shown.
    static QRect initialNameBox(const QRect& client);
};
