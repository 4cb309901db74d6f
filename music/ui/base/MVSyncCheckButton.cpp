/*
 * Places, picks and paints the check button of a playlist. The spinner's place is derived from the
 * button's square, and the status decides what shows: Uploading has image and spinner, Deleting
 * the spinner alone, and the other statuses the image alone. Nothing is kept between calls.
 */
#include "music/ui/base/MVSyncCheckButton.h"

#include "music/context/MVPlaylistItemRules.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"

#include <QtGui/QPainter>

namespace {

int checkPx(double value) {
    return static_cast<int>(value);
}

}  // namespace

QRect MVSyncCheckButton::rect(int right, int mid, double s) {
    const int x = checkPx(right - 47 * s);
    const int y = checkPx(mid - 16 * s);
    // A QRect made from two points includes both corners, hence the - 1. With right 500, mid 100
    // and s 1.5, x is 429.5 cut to 429 and y is 76; the far corner is (476, 123), which makes a
    // 48-pixel square.
    return QRect(QPoint(x, y), QPoint(checkPx(x + 32 * s) - 1, checkPx(y + 32 * s) - 1));
}

const char* MVSyncCheckButton::imageName(int status) {
    switch (status) {
    case MVPlaylistSyncStatusUploading:
    case MVPlaylistSyncStatusQueued:
    case MVPlaylistSyncStatusQueuedForRemoval:
    case MVPlaylistSyncStatusUnread:
        return "CheckButtonWaitingAndInProg.png";
    case MVPlaylistSyncStatusDeleting:
        return nullptr;
    case MVPlaylistSyncStatusSynced:
    case MVPlaylistSyncStatusModified:
    case MVPlaylistSyncStatusIncomplete:
        return "CheckButtonSynced.png";
    // Any status not listed above, even an unknown one, gets the inactive image.
    default:
        return "CheckButtonInactive.png";
    }
}

QRect MVSyncCheckButton::spinnerRect(const QRect& button, int status, double s) {
    const int bx = button.left();
    const int by = button.top();
    if (status == MVPlaylistSyncStatusUploading) {
        const int x = checkPx(bx - (5 * s + 16));
        const int y = by + 8;
        return QRect(QPoint(x, y), QPoint(checkPx(x + 16 * s) - 1, checkPx(y + 16 * s) - 1));
    }
    if (status == MVPlaylistSyncStatusDeleting)
        return QRect(QPoint(bx, by), QPoint(checkPx(bx + 32 * s) - 1, checkPx(by + 32 * s) - 1));
    return QRect();
}

bool MVSyncCheckButton::draw(QPainter& painter, const QRect& button, int status) {
    const char* name = imageName(status);
    if (!name)
        return false;
    CGdiPlusBitmapResource image;
    if (!image.load(name, CGdiPlusBitmapResource::PngType) || !image.bitmap())
        return false;
    // Saving and restoring keeps the smoothing hint, wanted for the stretched image, from
    // affecting what the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(button), *image.bitmap());
    painter.restore();
    return true;
}
