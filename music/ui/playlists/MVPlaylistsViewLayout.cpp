/*
 * Computes the rectangles of the playlists page and its empty panel from the client size and scale
 * alone, keeping no state. The page is stacked downwards, each strip starting where the truncated
 * one above it ends, so rounding leaves no gaps.
 */
#include "music/ui/playlists/MVPlaylistsViewLayout.h"

#include <algorithm>

namespace {

int viewPx(double value) {
    return static_cast<int>(value);
}

}  // namespace

MVPlaylistsViewLayout::Page MVPlaylistsViewLayout::page(int width, int height, double s) {
    const double w = width;
    const double h = height;
    Page page;
    page.topSeparator = QRect(0, viewPx(0.1 * h), width, viewPx(s));
    // At 1000 by 800 and scale 1 the separator is at 80, so b1 is 81; the create button is 116
    // high, the lower separator is at 197 and the table fills 198 to the bottom.
    const int b1 = page.topSeparator.top() + viewPx(s);
    page.title = QRect(viewPx(15 * s), viewPx(0.01 * h), viewPx(0.14 * w), viewPx(0.088 * h));

    // The larger of the two fractions keeps the button square: max(30, 51) gives 51.
    const int r = std::max(viewPx(0.03 * w), viewPx(0.064 * h));
    page.refreshButton = QRect(viewPx(w - r - 15 * s), viewPx(0.02 * h), r, r);
    const int p = std::max(viewPx(0.024 * w), viewPx(0.052 * h));
    page.spinner = QRect(viewPx(page.refreshButton.left() - p - 5 * s), viewPx(0.026 * h), p, p);

    const int h5 = viewPx(0.146 * h);
    page.createButton = QRect(viewPx(8 * s), b1, width, h5);
    page.lowerSeparator = QRect(0, b1 + h5, width, viewPx(s));
    const int b2 = page.lowerSeparator.top() + viewPx(s);
    page.table = QRect(0, b2, width, height - b2);
    page.noPlaylistsPanel = QRect(0, b1, width, height - b1);
    return page;
}

MVPlaylistsViewLayout::NoPlaylistsPanel MVPlaylistsViewLayout::noPlaylistsPanel(int width, int height, double s) {
    const double w = width;
    const double h = height;
    NoPlaylistsPanel panel;
    const int side = viewPx(0.23 * w);
    panel.header = QRect((width - side) / 2, 0, side, viewPx(0.36 * h));
    panel.title = QRect(0, viewPx(0.394 * h), width, viewPx(0.088 * h));
    panel.text = QRect(0, viewPx(0.51 * h), width, viewPx(0.261 * h));
    const int buttonHeight = viewPx(0.122 * h);
    // Measured up from the bottom: a height of 719 gives a button 87 high at 620.
    panel.button = QRect((width - side) / 2, viewPx(h - buttonHeight - 12 * s), side, buttonHeight);
    return panel;
}
