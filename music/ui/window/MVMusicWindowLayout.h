#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>

// Where the music window puts its parts in a client area of w x h: the
// header (back button, title, settings or delete button) over the storage
// bar and the status line on the top 26 %, the list views below, the error
// strip pushing the lists down by a tenth of the height, and the floating
// panels (given here in client coordinates). Sizes are written for 96 DPI
// and scaled; positions are truncations of the products.
class MVMusicWindowLayout {
public:
    struct Input {
        int width = 0;
        int height = 0;
        double scale = 1.0;
        // The title's and the status line's sizes fitted to their texts.
        QSize title;
        QSize status;
        // The back button's ideal size.
        QSize back;
        bool errorPanelVisible = false;
    };

    // The title is centred but never starts left of this.
    static constexpr int TitleMinimumX = 90;

    static MVMusicWindowLayout compute(const Input& input);
    // The error strip's height: a tenth of the client height.
    static int errorPanelHeight(int height);

    QRect title;
    QRect back;
    // The settings button and the delete button share it.
    QRect headerButton;
    QRect storageBar;
    QRect status;
    QRect gradient;
    QRect errorPanel;
    // The playlists view and the tracks view.
    QRect lists;
    // The "Transfer Complete" panel: the bottom tenth.
    QRect notification;
    // The dimming overlay: over the list views.
    QRect overlay;
};
