/*
 * Paints a fixed set of small images with QPainter and saves them into a folder. Each drawing
 * function returns a finished QImage, and a table pairs every file name with the call that draws
 * it. The loop at the end runs the table and picks the file format from the name's ending. Most
 * shapes are given as fractions of the size, so one function can serve a large button and a small
 * status icon alike.
 */
#include "resources/PlaylistScreenImages.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <functional>
#include <utility>
#include <vector>

namespace {

const QColor ScreenTurquoise("#00b0b9");
const QColor ScreenPink("#f03d6e");
const QColor Grey("#c1c1c1");
const QColor Slate("#a1a9ad");
const QColor Ink("#2d2e32");
const QColor Purple("#884cff");
const QColor DarkPurple("#7340d9");

// A new QImage has undefined pixels, so the fill is needed even for a transparent image.
QImage blank(int width, int height, const QColor& fill = Qt::transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// A painter with smooth edges over the image.
class Pen : public QPainter {
public:
    // The hint belongs to the painter and not to the image, so each new painter has to set it
    // again.
    explicit Pen(QImage* image) : QPainter(image) { setRenderHint(QPainter::Antialiasing); }
};

QImage ring(int size, const QColor& colour, double width) {
    QImage image = blank(size, size);
    Pen painter(&image);
    painter.setPen(QPen(colour, width));
    // A stroke is centred on its path, so half its width lies outside the ellipse. For size 64 and
    // width 3 the inset is 2, and the outer edge runs from 0.5 to 63.5, leaving half a pixel for
    // smoothing. No brush is set, so the middle stays transparent.
    const double inset = width / 2 + 0.5;
    painter.drawEllipse(QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    return image;
}

// A turquoise disc with a white tick.
QImage tickDisc(int size) {
    QImage image = blank(size, size);
    Pen painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ScreenTurquoise);
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.setPen(QPen(Qt::white, size * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    // At size 64 the tick runs from about (19, 33) down to (28, 43) and up to (46, 23).
    tick.moveTo(size * 0.29, size * 0.52);
    tick.lineTo(size * 0.44, size * 0.67);
    tick.lineTo(size * 0.72, size * 0.36);
    // With a brush set, drawPath would also fill the open path as if it were closed.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return image;
}

// A turquoise ring with three dots: chosen, waiting or on its way.
QImage waitingButton(int size) {
    QImage image = ring(size, ScreenTurquoise, size * 0.06);
    Pen painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ScreenTurquoise);
    // Centres lie 0.2 of the size apart: at 64 they are 19.2, 32 and 44.8, with a radius of 3.84,
    // so the dots do not touch.
    for (int i = -1; i <= 1; ++i)
        painter.drawEllipse(QPointF(size / 2.0 + i * size * 0.2, size / 2.0), size * 0.06, size * 0.06);
    return image;
}

// A circular arrow turning clockwise.
QImage refreshArrow(int size) {
    QImage image = blank(size, size);
    Pen painter(&image);
    const double width = size * 0.1;
    painter.setPen(QPen(Slate, width, Qt::SolidLine, Qt::RoundCap));
    const QRectF box(size * 0.18, size * 0.18, size * 0.64, size * 0.64);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 100 degrees, just left of the top, and ends at 390, which is 30, leaving a gap
    // of 70 degrees at the upper right.
    painter.drawArc(box, 100 * 16, 290 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Slate);
    QPainterPath head;
    // The base of the head straddles the arc's start near the top and its tip points right into
    // the gap, which is what makes the arrow read as clockwise. Moving the arc's start means
    // moving these points too.
    head.moveTo(size * 0.46, size * 0.02);
    head.lineTo(size * 0.64, size * 0.18);
    head.lineTo(size * 0.44, size * 0.32);
    head.closeSubpath();
    painter.drawPath(head);
    return image;
}

// A turquoise disc with a white plus on white (bitmaps carry no alpha).
QImage createPlaylistIcon(int size) {
    QImage image = blank(size, size, Qt::white);
    Pen painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ScreenTurquoise);
    painter.drawEllipse(QRectF(1, 1, size - 2.0, size - 2.0));
    painter.setPen(QPen(Qt::white, size * 0.1, Qt::SolidLine, Qt::RoundCap));
    // At size 30 both bars run from 9 to 21 and are 3 thick, before the round caps.
    painter.drawLine(QPointF(size * 0.3, size / 2.0), QPointF(size * 0.7, size / 2.0));
    painter.drawLine(QPointF(size / 2.0, size * 0.3), QPointF(size / 2.0, size * 0.7));
    return image;
}

// A music note under a magnifying glass, on white.
QImage noPlaylistsHeader() {
    QImage image = blank(200, 158, Qt::white);
    Pen painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Grey);
    // The head reaches x = 90 and the stem spans 84 to 92, so the two overlap without a seam; the
    // flag starts at the stem's top right corner.
    painter.drawEllipse(QPointF(72, 112), 18, 14);
    painter.drawRect(QRectF(84, 40, 8, 72));
    QPainterPath flag;
    flag.moveTo(92, 40);
    flag.cubicTo(110, 48, 120, 60, 112, 84);
    flag.cubicTo(114, 66, 104, 60, 92, 58);
    flag.closeSubpath();
    painter.drawPath(flag);
    painter.setPen(QPen(ScreenTurquoise, 8, Qt::SolidLine, Qt::RoundCap));
    // Without a fill the lens stays clear and the note's flag shows through it.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(128, 70), 26, 26);
    // The handle starts on the rim at 45 degrees: 26 * 0.707 is about 18.4, which from (128, 70)
    // gives (146.4, 88.4).
    painter.drawLine(QPointF(147, 89), QPointF(170, 112));
    return image;
}

QImage pill(const QColor& colour) {
    const int width = 220;
    const int height = 44;
    QImage image = blank(width, height);
    Pen painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The shape is 43 high and the corner radius 21.5, exactly half, so both ends are semicircles.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0), height / 2.0 - 0.5, height / 2.0 - 0.5);
    return image;
}

// A pink disc with a white bar: the track cannot go to the watch.
QImage errorDisc(int size) {
    QImage image = blank(size, size);
    Pen painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ScreenPink);
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.setBrush(Qt::white);
    // The bar's corner radius is half its height, which rounds its ends fully; 0.42 plus 0.08
    // centres it on the disc.
    painter.drawRoundedRect(QRectF(size * 0.22, size * 0.42, size * 0.56, size * 0.16), size * 0.08, size * 0.08);
    return image;
}

// A chevron pointing up, or down when flipped.
QImage chevron(bool down) {
    const int width = 20;
    const int height = 12;
    QImage image = blank(width, height);
    Pen painter(&image);
    painter.setPen(QPen(Slate, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // y grows downwards, so a larger value is lower: pointing down, the ends are at 3 and the tip
    // at 9.
    const double top = down ? 3 : 9;
    const double tip = down ? 9 : 3;
    QPainterPath path;
    path.moveTo(4, top);
    path.lineTo(width / 2.0, tip);
    path.lineTo(width - 4, top);
    painter.drawPath(path);
    return image;
}

}  // namespace

bool drawPlaylistScreenImages(const std::string& folder) {
    // The functions run only when the loop reaches their entry. A new image needs just a line
    // here, with a name ending in .bmp or otherwise saved as PNG.
    const std::vector<std::pair<const char*, std::function<QImage()>>> images = {
        {"checkbuttoninactive.png", [] { return ring(64, Grey, 3); }},
        {"checkbuttonwaitingandinprog.png", [] { return waitingButton(64); }},
        {"checkbuttonsynced.png", [] { return tickDisc(64); }},
        {"refresh.png", [] { return refreshArrow(42); }},
        {"createplaylisticon.bmp", [] { return createPlaylistIcon(30); }},
        {"noplaylistsfindheader.bmp", [] { return noPlaylistsHeader(); }},
        {"roundbuttonpurple.png", [] { return pill(Purple); }},
        {"roundbuttonpurplehighlighted.png", [] { return pill(DarkPurple); }},
        {"roundbuttonblack.png", [] { return pill(Ink); }},
        {"trackstatuserror.png", [] { return errorDisc(20); }},
        {"trackstatusenabled.png", [] { return ring(20, ScreenTurquoise, 2); }},
        {"trackstatussynced.png", [] { return tickDisc(20); }},
        {"arrowup.png", [] { return chevron(false); }},
        {"arrowdown.png", [] { return chevron(true); }},
    };
    bool ok = true;
    for (const auto& image : images) {
        // The name is appended as it is, so the folder must end with a separator.
        const QString path = QString::fromStdString(folder) + image.first;
        const bool bitmap = path.endsWith(".bmp");
        QImage drawn = image.second();
        if (bitmap)
            drawn = drawn.convertToFormat(QImage::Format_RGB32);
        // &= does not short-circuit as && would, so one failed file does not keep the rest from
        // being written.
        ok &= drawn.save(path, bitmap ? "BMP" : "PNG");
    }
    return ok;
}
