/*
 * Computes the rectangles of the playlists page and of its panel for an empty list from a width, a
 * height and a scale s. Most lengths are fractions of the size, while margins and separator lines
 * grow with s. The rows under the top separator add up whole-pixel heights, so that rounding opens
 * no gap between them.
 */
#include "music/ui/MVPlaylistsViewLayout.h"

#include <algorithm>

namespace {

int t(double value) {
    return static_cast<int>(value);
}

}  // namespace

MVPlaylistsViewLayout::Page MVPlaylistsViewLayout::page(int width, int height, double s) {
    const double w = width;
    const double h = height;
    Page page;
    page.topSeparator = QRect(0, t(0.1 * h), width, t(s));
    const int b1 = page.topSeparator.top() + t(s);
    page.title = QRect(t(15 * s), t(0.01 * h), t(0.14 * w), t(0.088 * h));

    // The larger candidate sets both sides: at 800 by 600, t(24) and t(38.4) give a square of 38.
    const int r = std::max(t(0.03 * w), t(0.064 * h));
    page.refreshButton = QRect(t(w - r - 15 * s), t(0.02 * h), r, r);
    const int p = std::max(t(0.024 * w), t(0.052 * h));
    page.spinner = QRect(t(page.refreshButton.left() - p - 5 * s), t(0.026 * h), p, p);

    const int h5 = t(0.146 * h);
    page.createButton = QRect(t(8 * s), b1, width, h5);
    page.lowerSeparator = QRect(0, b1 + h5, width, t(s));
    const int b2 = page.lowerSeparator.top() + t(s);
    page.table = QRect(0, b2, width, height - b2);
    // Spans the same area as the create button, the lower separator and the table together.
    page.noPlaylistsPanel = QRect(0, b1, width, height - b1);
    return page;
}

MVPlaylistsViewLayout::NoPlaylistsPanel MVPlaylistsViewLayout::noPlaylistsPanel(int width, int height, double s) {
    const double w = width;
    const double h = height;
    NoPlaylistsPanel panel;
    const int side = t(0.23 * w);
    panel.header = QRect((width - side) / 2, 0, side, t(0.36 * h));
    panel.title = QRect(0, t(0.394 * h), width, t(0.088 * h));
    panel.text = QRect(0, t(0.51 * h), width, t(0.261 * h));
    const int buttonHeight = t(0.122 * h);
    // Placed upwards from the bottom: with h 400 and s 1 the button is 48 high and starts at 340.
    panel.button = QRect((width - side) / 2, t(h - buttonHeight - 12 * s), side, buttonHeight);
    return panel;
}
