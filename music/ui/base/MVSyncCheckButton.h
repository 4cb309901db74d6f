#pragma once

#include <QtCore/QRect>

class QPainter;

// The round check button at the right of a playlist's row and of the
// playlist status line: where it sits, which image it shows for a sync
// status and where its spinner turns.
class MVSyncCheckButton {
public:
    // The 32-pixel (at 96 DPI) square 47 pixels left of the right edge,
    // centred on mid.
    static QRect rect(int right, int mid, double s);
    // The "PNG" resource of the status; null for 3 (Deleting), which shows
    // only its spinner.
    static const char* imageName(int status);
    // Status 2 (Uploading): a 16-pixel spinner left of the button; status 3:
    // a spinner over the button; otherwise none (an empty rectangle).
    static QRect spinnerRect(const QRect& button, int status, double s);
    // Draws the status's image stretched over the button; false, drawing
    // nothing, without an image or when the image cannot be loaded.
    static bool draw(QPainter& painter, const QRect& button, int status);
};
