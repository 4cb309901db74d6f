// Draws the images of the built-in pages and native screens into the folder
// given as the only argument. Every image is our own drawing.
#include "resources/GifWriter.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QColor Turquoise("#00b0b9");
const QColor Pink("#f03d6e");
const QColor Night("#033346");
const QColor Page("#f4f6f7");

QImage canvas(int width, int height, const QColor& fill = Qt::transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// The frames of a ring of dots whose bright dot turns once around.
std::vector<QImage> spinnerFrames(int size, const QColor& background, const QColor& dot) {
    const int dots = 12;
    std::vector<QImage> frames;
    for (int frame = 0; frame < dots; ++frame) {
        QImage image = canvas(size, size, background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(size / 2.0, size / 2.0);
        const double radius = size * 0.36;
        const double dotRadius = size * 0.075;
        for (int i = 0; i < dots; ++i) {
            int age = (frame - i + dots) % dots;
            QColor colour = dot;
            colour.setAlphaF(1.0 - age * 0.07);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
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
        double t = static_cast<double>(i) / (steps - 1);
        auto mix = [t](int a, int b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        palette.push_back({mix(background.red(), ink.red()), mix(background.green(), ink.green()),
                           mix(background.blue(), ink.blue())});
    }
    const int width = frames.front().width();
    const int height = frames.front().height();
    GifWriter writer(width, height, palette, transparentBackground ? 0 : -1);
    for (const QImage& frame : frames) {
        QImage flat = canvas(width, height, background);
        QPainter(&flat).drawImage(0, 0, frame);
        std::vector<uint8_t> indices;
        indices.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                QColor pixel = flat.pixelColor(x, y);
                int best = 0;
                int bestDistance = 1 << 30;
                for (int i = 0; i < steps; ++i) {
                    int dr = pixel.red() - palette[static_cast<size_t>(i)].red;
                    int dg = pixel.green() - palette[static_cast<size_t>(i)].green;
                    int db = pixel.blue() - palette[static_cast<size_t>(i)].blue;
                    int distance = dr * dr + dg * dg + db * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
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
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.setBrush(mark);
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
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Night);
    painter.drawEllipse(centre, 5, 5);
    painter.setPen(QPen(Pink, 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(18, 18), QPointF(78, 78));
    return image;
}

// A night-blue band with a laptop and a watch.
QImage downloadAppHeader() {
    QImage image = canvas(520, 160);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 520, 160);
    gradient.setColorAt(0, Night);
    gradient.setColorAt(1, Turquoise);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0, 0, 520, 160), 6, 6);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(QRectF(170, 30, 150, 92), 6, 6);
    painter.drawRoundedRect(QRectF(150, 124, 190, 10), 4, 4);
    painter.setBrush(Night);
    painter.drawRect(QRectF(178, 38, 134, 76));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(QRectF(360, 56, 18, 70), 6, 6);
    painter.drawRoundedRect(QRectF(350, 70, 38, 44), 10, 10);
    painter.setBrush(Turquoise);
    painter.drawRoundedRect(QRectF(355, 75, 28, 34), 7, 7);
    return image;
}

QImage closeMark() {
    QImage image = canvas(24, 24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#2d2e32"), 2.5, Qt::SolidLine, Qt::RoundCap));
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
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(7.5, 13.5);
    tick.lineTo(11.5, 17.5);
    tick.lineTo(18.5, 9);
    painter.drawPath(tick);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
    ok &= saveGif(folder + "loading.gif", spinnerFrames(64, Page, Turquoise), Page, Turquoise, 8);
    // The spinner shows the ground it is placed on.
    ok &= saveGif(folder + "spinner.gif", spinnerFrames(32, Qt::white, Turquoise), Qt::white, Turquoise, 8, true);
    ok &= saveGif(folder + "noconnection.gif", {noConnection()}, Page, Night, 0);
    ok &= logo().save(QString::fromStdString(folder + "logo.png"));
    ok &= exclamation(96, Pink, Qt::white).save(QString::fromStdString(folder + "error.png"));
    ok &= exclamation(36, Qt::white, Pink).save(QString::fromStdString(folder + "exclamation.png"));
    ok &= downloadAppHeader().save(QString::fromStdString(folder + "downloadappheader.png"));
    ok &= closeMark().save(QString::fromStdString(folder + "close.png"));
    ok &= transferComplete().save(QString::fromStdString(folder + "transfercomplete.png"));
    if (!ok)
        std::fprintf(stderr, "could not write every image into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
