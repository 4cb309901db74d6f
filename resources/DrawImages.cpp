// Draws the images of the built-in pages and native screens into the folder
// given as the only argument. Every image is our own drawing.
#include "resources/GifWriter.h"
#include "resources/PlaylistScreenImages.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QColor Turquoise("#00b0b9");
const QColor Pink("#f03d6e");
const QColor Night("#033346");
// The ground of loading.gif and noconnection.gif, which are saved opaque. Drawing and palette both
// take it from here, so they stay in step.
const QColor Page("#f4f6f7");

QImage canvas(int width, int height, const QColor& fill = Qt::transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed even for a transparent
    // canvas.
    image.fill(fill);
    return image;
}

// The frames of a ring of dots whose bright dot turns once around.
std::vector<QImage> spinnerFrames(int size, const QColor& background, const QColor& dot) {
    // Also the number of frames: the bright dot moves on by one dot a frame, so the last frame
    // leads back into the first.
    const int dots = 12;
    std::vector<QImage> frames;
    for (int frame = 0; frame < dots; ++frame) {
        QImage image = canvas(size, size, background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(size / 2.0, size / 2.0);
        // Ring and dot radius together reach 0.435 of the size from the centre, inside the half
        // that is there. At size 32 that is 11.52 + 2.4 = 13.92 of 16.
        const double radius = size * 0.36;
        const double dotRadius = size * 0.075;
        for (int i = 0; i < dots; ++i) {
            // How many frames ago dot i was the bright one. Adding dots keeps the left side of %
            // from going negative: in frame 0, dot 0 has age 0, dot 11 has age 1 and dot 1 has age
            // 11, which leaves it an alpha of 0.23.
            int age = (frame - i + dots) % dots;
            QColor colour = dot;
            colour.setAlphaF(1.0 - age * 0.07);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            // The quarter turn back puts dot 0 at the top; as y grows downwards, rising angles go
            // clockwise.
            double angle = 2 * M_PI * i / dots - M_PI / 2;
            painter.drawEllipse(QPointF(radius * std::cos(angle), radius * std::sin(angle)), dotRadius, dotRadius);
        }
        frames.push_back(image);
    }
    return frames;
}

// Blends of background and ink in sixteen steps make the palette; each pixel
// takes the step nearest to it. With a transparent background the first
// step, the background itself, lets the ground show.
bool saveGif(const std::string& path, const std::vector<QImage>& frames, const QColor& background,
             const QColor& ink, int delay, bool transparentBackground = false) {
    std::vector<GifWriter::Colour> palette;
    const int steps = 16;
    for (int i = 0; i < steps; ++i) {
        // Dividing by steps - 1 makes entry 0 the pure background and entry 15 the pure ink. From
        // white to Turquoise, red falls from 255 to 0 in steps of 17, so entry 5 has 170.
        double t = static_cast<double>(i) / (steps - 1);
        auto mix = [t](int a, int b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        palette.push_back({mix(background.red(), ink.red()), mix(background.green(), ink.green()),
                           mix(background.blue(), ink.blue())});
    }
    // The first frame sets the size for the whole file, so frames must not be empty and its images
    // must share one size.
    const int width = frames.front().width();
    const int height = frames.front().height();
    // Entry 0 is the background, so its index is the one handed over as transparent.
    GifWriter writer(width, height, palette, transparentBackground ? 0 : -1);
    for (const QImage& frame : frames) {
        // Laying the frame over the opaque ground removes its alpha, so the search below can
        // compare red, green and blue alone. The unnamed painter ends with its statement, before
        // the pixels are read.
        QImage flat = canvas(width, height, background);
        QPainter(&flat).drawImage(0, 0, frame);
        std::vector<uint8_t> indices;
        indices.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                QColor pixel = flat.pixelColor(x, y);
                int best = 0;
                // Above the largest distance possible, 3 * 255 * 255 = 195075, so entry 0 is taken
                // at first.
                int bestDistance = 1 << 30;
                for (int i = 0; i < steps; ++i) {
                    int dr = pixel.red() - palette[static_cast<size_t>(i)].red;
                    int dg = pixel.green() - palette[static_cast<size_t>(i)].green;
                    int db = pixel.blue() - palette[static_cast<size_t>(i)].blue;
                    int distance = dr * dr + dg * dg + db * db;
                    // On a tie the lower index stays, the one nearer the background. With a
                    // transparent background, faint edge pixels nearest to entry 0 turn
                    // transparent too.
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
                // Indices go in row by row from the top, one for each pixel.
                indices.push_back(static_cast<uint8_t>(best));
            }
        }
        writer.addFrame(indices, delay);
    }
    return writer.save(path);
}

// A turquoise disc with a white zig-zag that reads as an M.
QImage logo() {
    QImage image = canvas(120, 120);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Turquoise);
    painter.drawEllipse(QRectF(4, 4, 112, 112));
    QPen pen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(32, 80);
    path.lineTo(32, 42);
    path.lineTo(60, 70);
    path.lineTo(88, 42);
    path.lineTo(88, 80);
    // Without this the turquoise brush would still be set, and drawPath would fill the open
    // zig-zag as if it were closed.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    return image;
}

// An exclamation mark in a disc.
QImage exclamation(int size, const QColor& disc, const QColor& mark) {
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    // The half pixel left free on each side keeps the smoothed rim inside the image: at size 96
    // the disc spans 0.5 to 95.5.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.setBrush(mark);
    // Bar and dot both scale from this width. At size 96 it is 11.52: the bar runs from y 19.2 to
    // 59.52, and the dot, centred at 72.96 with radius 7.49, starts at about 65.5, which leaves a
    // gap of 6.
    const double w = size * 0.12;
    painter.drawRoundedRect(QRectF(size / 2.0 - w / 2, size * 0.2, w, size * 0.42), w / 2, w / 2);
    painter.drawEllipse(QPointF(size / 2.0, size * 0.76), w * 0.65, w * 0.65);
    return image;
}

// A Wi-Fi fan crossed out.
QImage noConnection() {
    QImage image = canvas(96, 96, Page);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Night, 7, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QPointF centre(48, 72);
    for (int ring = 1; ring <= 3; ++ring) {
        double r = ring * 16.0;
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this runs from 45 to 135 degrees and opens upwards. The radii are 16, 32 and 48, with
        // the top of the last at y 24.
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Night);
    painter.drawEllipse(centre, 5, 5);
    // Drawn last so that the stroke lies over the fan.
    painter.setPen(QPen(Pink, 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(18, 18), QPointF(78, 78));
    return image;
}

// A night-blue band with a laptop and a watch.
QImage downloadAppHeader() {
    QImage image = canvas(520, 160);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top left corner to the bottom right one, not straight across.
    QLinearGradient gradient(0, 0, 520, 160);
    gradient.setColorAt(0, Night);
    gradient.setColorAt(1, Turquoise);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0, 0, 520, 160), 6, 6);
    // An alpha of 230 lets a little of the gradient through the white.
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(QRectF(170, 30, 150, 92), 6, 6);
    painter.drawRoundedRect(QRectF(150, 124, 190, 10), 4, 4);
    painter.setBrush(Night);
    // Sits 8 pixels inside the lid on every side; moving the lid means moving this too.
    painter.drawRect(QRectF(178, 38, 134, 76));
    painter.setBrush(QColor(255, 255, 255, 230));
    // The band goes first and the case over it, both centred on x 369.
    painter.drawRoundedRect(QRectF(360, 56, 18, 70), 6, 6);
    painter.drawRoundedRect(QRectF(350, 70, 38, 44), 10, 10);
    painter.setBrush(Turquoise);
    // The watch's screen, 5 pixels inside its case all round.
    painter.drawRoundedRect(QRectF(355, 75, 28, 34), 7, 7);
    return image;
}

QImage closeMark() {
    QImage image = canvas(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#2d2e32"), 2.5, Qt::SolidLine, Qt::RoundCap));
    // The round caps add 1.25 pixels beyond both ends, still well inside the 24.
    painter.drawLine(QPointF(6, 6), QPointF(18, 18));
    painter.drawLine(QPointF(18, 6), QPointF(6, 18));
    return image;
}

// A white tick in a turquoise disc.
QImage transferComplete() {
    QImage image = canvas(26, 26);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Turquoise);
    painter.drawEllipse(QRectF(0.5, 0.5, 25, 25));
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick is an open path and must be stroked only; a brush would fill its angle.
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(7.5, 13.5);
    tick.lineTo(11.5, 17.5);
    tick.lineTo(18.5, 9);
    painter.drawPath(tick);
    return image;
}


// A chevron pointing left (or right), drawn with round ends.
QImage chevron(int width, int height, const QColor& colour, bool right) {
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen width is also the margin, so the stroke, which reaches half a pen to each side,
    // stays inside the image. At width 10 the pen is 2.2 and the points lie at x 2.2 and 7.8.
    const double pen = width * 0.22;
    painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The x of the two open ends; far is the x of the tip. Swapping them is all that turns the
    // chevron round.
    const double near = right ? pen : width - pen;
    const double far = right ? width - pen : pen;
    QPainterPath path;
    path.moveTo(near, pen);
    path.lineTo(far, height / 2.0);
    path.lineTo(near, height - pen);
    painter.drawPath(path);
    return image;
}

// A light gear with eight teeth.
QImage gear(int size) {
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#dfe6ea"));
    for (int tooth = 0; tooth < 8; ++tooth) {
        // Save and restore make each tooth turn from the same start; otherwise the rotations would
        // add up to 0, 45, 135 and so on.
        painter.save();
        painter.rotate(tooth * 45.0);
        // A tooth reaches from 0.27 to 0.47 of the size from the centre. The disc drawn afterwards
        // has radius 0.34 and covers the roots, so no seam shows.
        painter.drawRoundedRect(QRectF(-size * 0.08, -size * 0.47, size * 0.16, size * 0.2), size * 0.03, size * 0.03);
        painter.restore();
    }
    painter.drawEllipse(QPointF(0, 0), size * 0.34, size * 0.34);
    // Erases to transparency instead of painting a colour, so the ground shows through the hole.
    // It has to follow the disc it cuts.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.drawEllipse(QPointF(0, 0), size * 0.14, size * 0.14);
    return image;
}

// A light waste bin: a lid with its handle over a tapering body with three
// ribs.
QImage bin(int size) {
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor light("#dfe6ea");
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    // The handle ends at 0.18, just inside the lid that starts at 0.16, so the two join. The lid
    // ends at 0.26 and the body starts at 0.3, which leaves a visible gap.
    painter.drawRoundedRect(QRectF(size * 0.38, size * 0.08, size * 0.24, size * 0.1), size * 0.03, size * 0.03);
    painter.drawRoundedRect(QRectF(size * 0.16, size * 0.16, size * 0.68, size * 0.1), size * 0.03, size * 0.03);
    QPainterPath body;
    body.moveTo(size * 0.22, size * 0.3);
    body.lineTo(size * 0.78, size * 0.3);
    body.lineTo(size * 0.72, size * 0.92);
    body.lineTo(size * 0.28, size * 0.92);
    body.closeSubpath();
    painter.drawPath(body);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The ribs are slots cut out of the body, so they come after it. At size 40 the first is 2.4
    // wide and starts at x 14.
    for (double x : {0.38, 0.5, 0.62})
        painter.drawRoundedRect(QRectF(size * (x - 0.03), size * 0.38, size * 0.06, size * 0.46), size * 0.03,
                                size * 0.03);
    return image;
}

// A watch seen from the front, its band running off the top and bottom and
// its dark screen in the middle, where the screen's texts are drawn over it.
QImage watchArtboard(int width) {
    // The fraction is cut off, not rounded: width 325 gives 296 and width 650 gives 593.
    const int height = static_cast<int>(width * 0.9138);
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#2b3a44"));
    // Band, case and screen are painted from back to front, each covering the middle of the one
    // before, and all are centred on the canvas.
    painter.drawRoundedRect(QRectF(width * 0.31, 0, width * 0.38, height), width * 0.04, width * 0.04);
    painter.setBrush(QColor("#52626d"));
    painter.drawRoundedRect(QRectF(width * 0.21, height * 0.12, width * 0.58, height * 0.76), width * 0.1, width * 0.1);
    painter.setBrush(QColor("#0b0f12"));
    painter.drawRoundedRect(QRectF(width * 0.245, height * 0.165, width * 0.51, height * 0.67), width * 0.07,
                            width * 0.07);
    painter.setBrush(QColor("#6d7d88"));
    // The crown starts at 0.785, slightly inside the case's right edge at 0.79, so that they
    // touch.
    painter.drawRoundedRect(QRectF(width * 0.785, height * 0.42, width * 0.03, height * 0.16), 2, 2);
    return image;
}

// Four short bars, the one of the shown page in turquoise.
QImage breadcrumb(int current) {
    QImage image = canvas(56, 8);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(i == current ? Turquoise : QColor("#d5dbe0"));
        // Bars repeat every 14 pixels, and four of them fill the 56: the last spans 43 to 55. A
        // radius of 3 is half the height and gives round ends.
        painter.drawRoundedRect(QRectF(i * 14.0 + 1, 1, 12, 6), 3, 3);
    }
    return image;
}

// The pictures of the connection tips: a symbol in a pale disc.
QImage tipPicture(int size, int tip) {
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All the coordinates below are on a 120 by 120 grid. Size 240 doubles shapes and pen widths
    // alike, so the large picture matches the small one.
    painter.scale(size / 120.0, size / 120.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#e9f7f8"));
    painter.drawEllipse(QRectF(2, 2, 116, 116));
    const QColor purple("#7143cb");
    QPen pen(Turquoise, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Tips 0 to 2 have their own symbols; 3 and anything else gets the watch.
    if (tip == 0 || tip == 1) {
        // Wi-Fi waves; a padlock beside them for the network type.
        const QPointF centre(tip == 0 ? 60 : 52, 78);
        // Radii 14, 28 and 42 over the same upward quarter turn as in noConnection. For tip 1 the
        // centre lies 8 further left to make room for the padlock.
        for (int r = 14; r <= 42; r += 14)
            painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Turquoise);
        painter.drawEllipse(centre, 5, 5);
        if (tip == 1) {
            painter.setBrush(purple);
            painter.drawRoundedRect(QRectF(74, 70, 22, 18), 3, 3);
            painter.setPen(QPen(purple, 4));
            painter.setBrush(Qt::NoBrush);
            // The shackle is the upper half of the ellipse and ends at y 68; the pen's default
            // square caps carry it 2 further, to the padlock body at 70.
            painter.drawArc(QRectF(78, 58, 14, 20), 0, 180 * 16);
        }
    } else if (tip == 2) {
        // The Bluetooth rune, struck through.
        QPainterPath rune;
        // One unbroken line draws the whole rune: down across to the right, back to the stem's
        // foot, up the stem, and down across to the left.
        rune.moveTo(46, 44);
        rune.lineTo(74, 70);
        rune.lineTo(60, 84);
        rune.lineTo(60, 36);
        rune.lineTo(74, 50);
        rune.lineTo(46, 76);
        painter.drawPath(rune);
        painter.setPen(QPen(Pink, 6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(34, 34), QPointF(86, 86));
    } else {
        // A watch with an arrow into it.
        painter.drawRoundedRect(QRectF(40, 36, 40, 48), 10, 10);
        // Strap ends, 6 above and 6 below the case, which spans y 36 to 84.
        painter.drawLine(QPointF(50, 30), QPointF(70, 30));
        painter.drawLine(QPointF(50, 90), QPointF(70, 90));
        painter.setPen(QPen(purple, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The shaft and both barbs end at (60, 70), so that point must be changed in all three
        // lines.
        painter.drawLine(QPointF(60, 48), QPointF(60, 70));
        painter.drawLine(QPointF(51, 61), QPointF(60, 70));
        painter.drawLine(QPointF(69, 61), QPointF(60, 70));
    }
    return image;
}

// A white music note in a turquoise ring, above the onboarding texts.
QImage onboardingHeader() {
    QImage image = canvas(76, 72);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Turquoise, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(4, 2, 68, 68));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(24, 42, 14, 11));
    // The stem's right edge, x 38, is also that of the note's head, and its foot ends within the
    // head.
    painter.drawRect(QRectF(34, 18, 4, 30));
    QPainterPath flag;
    flag.moveTo(38, 18);
    flag.cubicTo(46, 22, 52, 26, 50, 36);
    // The flag returns to the stem at x 38; filling closes the path along that edge.
    flag.cubicTo(48, 30, 44, 28, 38, 27);
    painter.drawPath(flag);
    return image;
}

// The images of the music screens, by their resource names in lower case.
// The screens ask for some under ".bmp" names; they are PNG data all the
// same, which the screens decode by content.
bool saveMusicScreenImages(const std::string& folder) {
    auto save = [&folder](const QImage& image, const char* name) {
        // The format is named because QImage would otherwise choose it by the suffix and write
        // real BMP data for the ".bmp" names.
        return image.save(QString::fromStdString(folder + name), "PNG");
    };
    // The &= always evaluates its right side, so one failed image does not keep the later ones
    // from being written, as && would.
    bool ok = true;
    ok &= save(chevron(10, 16, Qt::white, false), "arrowback.bmp");
    ok &= save(chevron(8, 14, Turquoise, false), "arrowpreviousturquoise.png");
    ok &= save(chevron(8, 14, Turquoise, true), "arrowforwardturquoise.png");
    ok &= save(gear(40), "settingsbutton.png");
    ok &= save(bin(40), "bin.png");
    ok &= save(watchArtboard(325), "artboard.png");
    ok &= save(watchArtboard(650), "artboard_2x.png");
    const char* crumbs[] = {"breadcrumb_one.png", "breadcrumb_two.png", "breadcrumb_three.png", "breadcrumb_four.png"};
    for (int i = 0; i < 4; ++i)
        ok &= save(breadcrumb(i), crumbs[i]);
    const char* tips[] = {"troubleshooting_watches_wifi", "troubleshooting_networktype", "troubleshooting_bt_off",
                          "troubleshooting_still_ready"};
    // The index picks both the symbol and the file name, so the order of tips must follow the
    // cases in tipPicture.
    for (int i = 0; i < 4; ++i) {
        ok &= save(tipPicture(120, i), (std::string(tips[i]) + ".png").c_str());
        ok &= save(tipPicture(240, i), (std::string(tips[i]) + "_2x.png").c_str());
    }
    ok &= save(onboardingHeader(), "onboardingheader.bmp");
    // The spinners show the ground they are placed on.
    const QColor dark("#2d2e32");
    // The ground is given twice and must be the same both times: the frames are drawn on it, and
    // saveGif makes it palette entry 0, the transparent one.
    ok &= saveGif(folder + "spinner_white.gif", spinnerFrames(32, dark, Qt::white), dark, Qt::white, 8, true);
    ok &= saveGif(folder + "spinner_teal.gif", spinnerFrames(32, Night, Turquoise), Night, Turquoise, 8, true);
    return ok;
}

}  // namespace

// Exits with 2 for a wrong number of arguments, 1 when an image could not be written and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // The names below are appended directly, hence the slash. The folder must exist already, as
    // QImage::save does not create it.
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
    ok &= saveGif(folder + "loading.gif", spinnerFrames(64, Page, Turquoise), Page, Turquoise, 8);
    // The spinner shows the ground it is placed on.
    ok &= saveGif(folder + "spinner.gif", spinnerFrames(32, Qt::white, Turquoise), Qt::white, Turquoise, 8, true);
    // A single frame makes this a still picture.
    ok &= saveGif(folder + "noconnection.gif", {noConnection()}, Page, Night, 0);
    ok &= logo().save(QString::fromStdString(folder + "logo.png"));
    ok &= exclamation(96, Pink, Qt::white).save(QString::fromStdString(folder + "error.png"));
    ok &= exclamation(36, Qt::white, Pink).save(QString::fromStdString(folder + "exclamation.png"));
    ok &= downloadAppHeader().save(QString::fromStdString(folder + "downloadappheader.png"));
    ok &= closeMark().save(QString::fromStdString(folder + "close.png"));
    ok &= transferComplete().save(QString::fromStdString(folder + "transfercomplete.png"));
    ok &= saveMusicScreenImages(folder);
    ok &= drawPlaylistScreenImages(folder);
    // The message names only the folder; it does not tell which image failed.
    if (!ok)
        std::fprintf(stderr, "could not write every image into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
