#pragma once

#include "music/context/texts/MVMusicDiskSpaceIndicatorSegment.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <memory>
#include <vector>

class MVTooltipCtrl;
class QWidget;

// The storage bar's arithmetic: pixel widths of the segments, the gaps cut
// between them, the hit test and the tooltip tools that follow the layout.
class MVStorageBarLayout {
public:
    struct Entry {
        double firstWidth = 0;
        double secondWidth = 0;
        const MVMusicDiskSpaceIndicatorSegment* segment = nullptr;
        int left = 0;
        int top = 0;
        double height = 0;

        // Left, top, left + both widths, top + height, truncated.
        QRect rect() const;
    };

    struct Fill {
        QRect rect;
        // COLORREF.
        uint32_t color;
    };

    // Segments placed edge to edge from the client's left, each as wide as
    // its share of the total rounded to whole pixels; none without width,
    // segments or a total above 0.
    static std::vector<Entry> layout(const std::vector<std::unique_ptr<MVMusicDiskSpaceIndicatorSegment>>& segments,
                                     double total, const QRect& client);

    // What painting the entries fills, in order: each entry's parts, and
    // from the second entry on the separator left by the one before it.
    static std::vector<Fill> fills(const std::vector<Entry>& entries, const QRect& client);

    // The first entry whose rectangle holds the point; -1 for none.
    static int hitTest(const std::vector<Entry>& entries, const QPoint& point);

    // Makes the tooltip's tools of the owner match the entries: tool i for
    // the i-th entry (1-based) that has a title, with its rectangle, title
    // and detail; tools of other ids go.
    static void updateTools(MVTooltipCtrl& tooltip, QWidget* owner, const std::vector<Entry>& entries);

    // The second part of every segment, and the empty track and separators.
    static uint32_t secondPartColor();
    static uint32_t trackColor();
};
