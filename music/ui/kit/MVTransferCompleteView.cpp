/*
 * Paints an icon and a line of text side by side, as one group around the middle of the panel.
 * Each paint measures the text first, since the icon's place depends on the text's width, and then
 * passes the icon's width to the text's rectangle. The two rectangle functions are static and use
 * just their arguments, so the placing can be checked without a window.
 */
#include "music/ui/kit/MVTransferCompleteView.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace {
constexpr unsigned TransferCompleteString = 173;
}  // namespace

MVTransferCompleteView::MVTransferCompleteView(QWidget* parent) : MVOverlayView(parent) {}

// With a client of 400 by 60 at the origin, text 120 wide, an image of 30 by 40 and s = 1, x is
// 200 - 60 - 15 - 5 = 120 and y is 30 - 20 = 10. An image 100 high would get height 60 at its full
// width, so its proportions change.
QRect MVTransferCompleteView::imageRect(const QRect& client, int textWidth, const QSize& imageSize, double s) {
    const int left = client.x();
    const int top = client.y();
    const int right = left + client.width();
    const int bottom = top + client.height();
    const int x = static_cast<int>((left + right) / 2 - textWidth / 2 - imageSize.width() / 2 - 5 * s);
    const int height = std::min(imageSize.height(), bottom - top);
    const int y = (top + bottom) / 2 - height / 2;
    return QRect(x, y, imageSize.width(), height);
}

// Moving the left edge by the icon and the gap shifts the centre by half of that: for an icon 30
// wide in a client 400 wide, the text is centred in 35 to 400.
QRect MVTransferCompleteView::textRect(const QRect& client, int imageWidth, double s) {
    const int left = static_cast<int>(client.x() + imageWidth + 5 * s);
    return QRect(left, client.y(), client.x() + client.width() - left, client.height());
}

void MVTransferCompleteView::paintEvent(QPaintEvent*) {
    const double s = platform::ui::getScreenScale();
    QPainter painter(this);
    fill(painter, rect(), color);

    const QString text = QString::fromStdString(MVMusicStrings::loadString(TransferCompleteString));
    const QFont font = MVFontHelper::instance().font(MVFontHelper::Regular, false, 15 * s);
    const int textWidth = MVViewUtils::textWidth(font, text);

    CGdiPlusBitmapResource image;
    // Stays 0 when the image fails to load, so the text is still drawn, centred in nearly the
    // whole panel.
    int imageWidth = 0;
    if (image.load("TransferComplete.png", CGdiPlusBitmapResource::PngType)) {
        const QImage& icon = *image.bitmap();
        imageWidth = icon.width();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRect(rect(), textWidth, icon.size(), s), icon);
    }

    painter.setFont(font);
    painter.setPen(Qt::white);
    MVTextFlags::draw(painter, textRect(rect(), imageWidth, s), text,
                      MVTextFlags::Center | MVTextFlags::VCenter | MVTextFlags::SingleLine);
}
