/*
 * Computes the music window's rectangles from the client size, the scale and the fitted text
 * sizes, without touching a widget. Each fraction of a length is truncated by itself, so
 * neighbouring parts need not fill the height exactly: at 555 the header gets 144 and the lists
 * 410, one row short.
 */
#include "music/ui/window/MVMusicWindowLayout.h"

#include <algorithm>

namespace {

int part(double fraction, int length) {
    return static_cast<int>(fraction * length);
}

}  // namespace

int MVMusicWindowLayout::errorPanelHeight(int height) {
    return part(0.1, height);
}

MVMusicWindowLayout MVMusicWindowLayout::compute(const Input& input) {
    const int w = input.width;
    const int h = input.height;
    const double s = input.scale;
    const int margin = static_cast<int>(15 * s);
    MVMusicWindowLayout layout;
    layout.title = QRect(std::max(TitleMinimumX, (w - input.title.width()) / 2), static_cast<int>(6 * s),
                         input.title.width(), input.title.height());
    layout.back = QRect(QPoint(margin, static_cast<int>(6 * s)), input.back);
    const int buttonWidth = part(0.0367, w);
    layout.headerButton = QRect(w - buttonWidth - margin, static_cast<int>(11 * s), buttonWidth, part(0.05, h));
    layout.storageBar = QRect(margin, part(0.138, h), w - static_cast<int>(30 * s), part(0.05, h));
    layout.status = QRect(QPoint(margin, part(0.21, h)), input.status);
    const int header = part(0.26, h);
    layout.gradient = QRect(0, 0, w, header);
    const int panel = errorPanelHeight(h);
    layout.errorPanel = QRect(0, header, w, panel);
    layout.lists = QRect(0, header, w, part(0.74, h));
    // Only the top edge moves, so the lists shrink and keep their bottom: at height 555 they go
    // from 144 + 410 to 199 + 355.
    if (input.errorPanelVisible)
        layout.lists.adjust(0, panel, 0, 0);
    layout.notification = QRect(0, part(0.9, h), w, part(0.1, h));
    layout.overlay = layout.lists;
    return layout;
}
