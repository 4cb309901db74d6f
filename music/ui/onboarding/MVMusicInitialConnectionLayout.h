#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>

#include <cstdint>

// Where the initial-connection screen places its controls, and the sizes
// that depend on the UI language. Every value is a whole number truncated
// from the product written for 96 DPI; halves are truncated toward zero.
class MVMusicInitialConnectionLayout {
public:
    struct Input {
        int width = 0;
        int height = 0;
        double scale = 1.0;
        uint16_t language = 1033;
        // The status line's text extent.
        QSize statusText;
        // The trouble button's width for its text.
        int troubleWidth = 0;
        // The text height of "No Music Loaded".
        int noMusicTextHeight = 0;
        // Whether the watch picture exists; the labels over it lean on it.
        bool hasPicture = true;
    };

    QRect back;
    QRect settings;
    QRect status;
    QRect spinner;
    QRect gettingStarted;
    QRect initiateTransfer;
    QRect instructions;
    QRect trouble;
    QRect picture;
    QRect noMusic;
    QRect useApp;
    QRect transferMusic;

    static MVMusicInitialConnectionLayout compute(const Input& input);

    // The pixel height at 96 DPI of the two semibold labels over the watch.
    static int largeFontSize(uint16_t language);
    // The pixel height at 96 DPI of the trouble button's text.
    static int troubleFontSize(uint16_t language);
    // The watch picture beside the instructions: the right half of the
    // screen, as high as the picture's proportions want, centred vertically.
    static QRect pictureRect(int width, int height);
    // The troubleshooting pages' area: below the status line.
    static QRect pagerRect(int width, int height);
};
