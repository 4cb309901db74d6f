/*
 * Computes every control's rectangle from the screen's size, the scale, the language and a few
 * measured text sizes, without touching a widget. Margins and gaps are mostly pixel counts
 * multiplied by the scale, while most sizes are shares of the screen. Some rectangles lean on
 * earlier ones: the spinner on the status line, the trouble button on the instructions, and three
 * labels on the picture.
 */
#include "music/ui/onboarding/MVMusicInitialConnectionLayout.h"

namespace {
constexpr uint16_t German = 1031;
constexpr uint16_t French = 1036;
constexpr uint16_t Italian = 1040;
constexpr uint16_t Spanish = 3082;
// The watch picture's height over its width.
constexpr double PictureRatio = 0.9138;

int scaled(double value, double scale) {
    return static_cast<int>(value * scale);
}
}  // namespace

// The whole identifier is compared, so another regional variant of a listed language gets the
// default of 17.
int MVMusicInitialConnectionLayout::largeFontSize(uint16_t language) {
    if (language == German || language == French || language == Italian)
        return 15;
    return language == Spanish ? 13 : 17;
}

int MVMusicInitialConnectionLayout::troubleFontSize(uint16_t language) {
    return language == German ? 11 : 12;
}

// A screen of 1000 by 600 gives half = 500 and height 456, cut from 456.9, so the top is (600 -
// 456) / 2 = 72.
QRect MVMusicInitialConnectionLayout::pictureRect(int width, int height) {
    const int half = width / 2;
    const int pictureHeight = static_cast<int>(half * PictureRatio);
    return QRect(half, (height - pictureHeight) / 2, half, pictureHeight);
}

QRect MVMusicInitialConnectionLayout::pagerRect(int width, int height) {
    const int top = static_cast<int>(height * 0.11);
    return QRect(0, top, width, height - top);
}

MVMusicInitialConnectionLayout MVMusicInitialConnectionLayout::compute(const Input& in) {
    const int w = in.width;
    const int h = in.height;
    const double s = in.scale;
    MVMusicInitialConnectionLayout result;
    result.back = QRect(scaled(15, s), scaled(6, s), static_cast<int>(0.12 * w), static_cast<int>(0.08 * h));
    const int side = static_cast<int>(0.05 * h);
    result.settings = QRect(w - side - scaled(15, s), scaled(12, s), side, side);
    // The line sits slightly right of the centre, which leaves room for the spinner: with w = 1000
    // and text 200 wide, x is 500 - 100 + 25 = 425. At scale 1 the spinner, 25 wide, then starts
    // at 425 - 25 - 5 = 395.
    const int statusX = w / 2 - in.statusText.width() / 2 + static_cast<int>(0.025 * w);
    result.status = QRect(statusX, scaled(18, s), in.statusText.width(), in.statusText.height());
    const int spinnerWidth = static_cast<int>(0.025 * w);
    const int spinnerHeight = static_cast<int>(0.036 * h);
    result.spinner =
        QRect(statusX - spinnerWidth - scaled(5, s), scaled(25, s) - spinnerHeight / 2, spinnerWidth, spinnerHeight);
    result.gettingStarted =
        QRect(scaled(40, s), static_cast<int>(0.25 * h), static_cast<int>(0.4 * w), static_cast<int>(0.079 * h));
    result.initiateTransfer =
        QRect(scaled(40, s), static_cast<int>(0.35 * h), static_cast<int>(0.4 * w), static_cast<int>(0.079 * h));
    result.instructions =
        QRect(scaled(40, s), static_cast<int>(0.43 * h), static_cast<int>(0.38 * w), static_cast<int>(0.16 * h));
    // German needs the room: the button starts near the edge at any DPI.
    const int troubleX = in.language == German ? 10 : scaled(33, s);
    // Top and height of the instructions are truncated separately, as above, so the gap below them
    // is exactly the scaled 20 pixels.
    result.trouble = QRect(troubleX, static_cast<int>(0.43 * h) + static_cast<int>(0.16 * h) + scaled(20, s),
                           in.troubleWidth, static_cast<int>(0.077 * h));

    QRect picture;
    if (in.hasPicture) {
        picture = pictureRect(w, h);
        result.picture = picture;
    }
    // Without a picture this is 0, and the three labels shrink to no width at the left edge. With
    // the 1000 by 600 screen, useApp is 0.38 * 500 = 190 wide, so x is 500 + 250 - 95 = 655, and
    // at scale 1 y is 72 + 105 = 177.
    const int half = picture.width();
    auto overPicture = [&](double share, int dy, int height) {
        const int width = static_cast<int>(share * half);
        return QRect(picture.x() + half / 2 - width / 2, picture.y() + dy, width, height);
    };
    result.noMusic = overPicture(0.43, scaled(80, s), in.noMusicTextHeight);
    result.useApp = overPicture(0.38, scaled(105, s), static_cast<int>(0.3 * picture.height()));
    result.transferMusic = overPicture(0.35, scaled(185, s), scaled(20, s));
    return result;
}
