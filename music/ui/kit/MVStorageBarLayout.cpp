/*
 * Turns byte counts into pixel boxes, and the boxes into coloured rectangles, hit tests and
 * tooltip tools. Everything starts from the entries that layout returns, in segment order; an
 * entry's index serves as the hit-test result, and that index plus one as its tool id. Entries
 * point at their segments without owning them, so they must be dropped before the segments are.
 */
#include "music/ui/kit/MVStorageBarLayout.h"

#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/MVTooltipCtrl.h"

#include <algorithm>
#include <cmath>

QRect MVStorageBarLayout::Entry::rect() const {
    const int right = static_cast<int>(left + firstWidth + secondWidth);
    const int bottom = static_cast<int>(top + height);
    return QRect(left, top, right - left, bottom - top);
}

uint32_t MVStorageBarLayout::secondPartColor() {
    return MVUIColors::colorRefFromHex("#575656");
}

uint32_t MVStorageBarLayout::trackColor() {
    // Serves both the empty track and the separators, so a gap between segments looks like the
    // track showing through.
    return MVUIColors::colorRefFromHex("#334C57");
}

std::vector<MVStorageBarLayout::Entry> MVStorageBarLayout::layout(
    const std::vector<std::unique_ptr<MVMusicDiskSpaceIndicatorSegment>>& segments, double total,
    const QRect& client) {
    std::vector<Entry> entries;
    const double width = client.width();
    // Written as a negation so that a NaN total is turned away along with zero and negative ones.
    if (width <= 0 || segments.empty() || !(total > 0))
        return entries;
    int x = client.x();
    for (const std::unique_ptr<MVMusicDiskSpaceIndicatorSegment>& segment : segments) {
        const double first = segment->firstSize;
        const double second = segment->secondSize;
        // Rounded to the nearest pixel for the segment as a whole. With a total of 100 over 200
        // pixels, sizes 30 and 15 give 90 pixels; at x = 0 the first part ends at 60 and the
        // second gets the remaining 30, so the parts add up to the whole.
        const double m = std::floor((first + second) / total * width + 0.5);
        Entry entry;
        if (second <= 0) {
            entry.firstWidth = m;
        } else if (first <= 0) {
            entry.secondWidth = m;
        } else {
            const double firstEnd = std::floor(x + first / total * width + 0.5);
            // The split is held between x and x + m, so that rounding cannot make either part
            // negative.
            entry.firstWidth = std::min(std::max(firstEnd, static_cast<double>(x)), x + m) - x;
            entry.secondWidth = m - entry.firstWidth;
        }
        entry.segment = segment.get();
        entry.left = x;
        entry.top = client.y();
        entry.height = client.height();
        entries.push_back(entry);
        // Advances by the rounded widths, so the next entry starts exactly where this one ends.
        x += static_cast<int>(entry.firstWidth + entry.secondWidth);
    }
    return entries;
}

std::vector<MVStorageBarLayout::Fill> MVStorageBarLayout::fills(const std::vector<Entry>& entries,
                                                                const QRect& client) {
    std::vector<Fill> result;
    const int clientTop = client.y();
    const int clientBottom = client.y() + client.height();
    int separatorLeft = 0;
    int separatorRight = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const QRect box = entry.rect();
        const int x0 = box.x();
        const int y0 = box.y();
        const int x1 = x0 + box.width();
        const int y1 = y0 + box.height();

        int runningLeft = x0;
        if (entry.firstWidth > 0) {
            const int right = static_cast<int>(x0 + entry.firstWidth);
            result.push_back({QRect(x0, y0, right - x0, y1 - y0), entry.segment->color});
            runningLeft = right;
        }
        if (entry.secondWidth > 0) {
            const int right = static_cast<int>(runningLeft + entry.secondWidth);
            result.push_back({QRect(runningLeft, y0, right - runningLeft, y1 - y0), secondPartColor()});
        }

        // Half the gap this entry gives up on each side.
        const int w = x1 - x0;
        // An entry of 4 pixels or more gives up 1, one of 2 or 3 gives 0.5, and a narrower one
        // nothing, so that thin segments are not swallowed by separators.
        const double g = w >= 4 ? 1 : (w >= 2 ? (w / 2) / 2.0 : 0);
        if (i > 0) {
            // Entries of 60 and 40 pixels from x = 0: the first leaves 59 and 60 as the edges, the
            // second moves the right one to 61, making a 2-pixel separator. If the second is 3
            // wide, 60.5 is cut to 60 and 1 pixel remains. It is added after the fills of both
            // neighbours, so painting in order puts it on top.
            separatorRight = std::min(static_cast<int>(separatorRight + g), separatorLeft + 2);
            if (separatorRight > separatorLeft)
                result.push_back({QRect(separatorLeft, clientTop, separatorRight - separatorLeft,
                                        clientBottom - clientTop),
                                  trackColor()});
        }
        separatorLeft = static_cast<int>(x1 - g);
        separatorRight = w >= 4 ? x1 : static_cast<int>(separatorLeft + g);
    }
    return result;
}

int MVStorageBarLayout::hitTest(const std::vector<Entry>& entries, const QPoint& point) {
    for (size_t i = 0; i < entries.size(); ++i) {
        // The edge between two entries belongs to the right one: a box of 60 pixels from 0 holds 0
        // to 59. An entry of no width holds no point.
        if (entries[i].rect().contains(point))
            return static_cast<int>(i);
    }
    return -1;
}

void MVStorageBarLayout::updateTools(MVTooltipCtrl& tooltip, QWidget* owner, const std::vector<Entry>& entries) {
    // Ids are positions: a tool goes when its position is gone or its
    // segment has lost its title, whatever ids came before it.
    for (unsigned id : tooltip.toolIds()) {
        // The range tests come first, as they keep the index id - 1 inside the entries.
        if (id == 0 || id > entries.size() || entries[id - 1].segment->title.isEmpty()) {
            tooltip.setSecondaryText(owner, id, QString());
            tooltip.delTool(owner, id);
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const MVMusicDiskSpaceIndicatorSegment& segment = *entries[i].segment;
        if (segment.title.isEmpty())
            continue;
        const unsigned id = static_cast<unsigned>(i + 1);
        // A tool that stays is updated in place rather than removed and added again; the
        // rectangle, title and detail are refreshed either way.
        if (!tooltip.hasTool(owner, id))
            tooltip.addTool(owner, id, entries[i].rect(), segment.title);
        tooltip.setToolRect(owner, id, entries[i].rect());
        tooltip.updateTipText(owner, id, segment.title);
        tooltip.setSecondaryText(owner, id, segment.detail);
    }
}
