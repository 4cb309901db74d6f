/*
 * Compares a screenshot with a stored reference PNG of the same name and reports the outcome as a
 * gtest assertion result. The screenshot is saved first, so a run without a reference still leaves
 * a picture to copy into place. Both pictures then get the same masks and are compared pixel by
 * pixel, and a diff picture is written only when too many pixels differ.
 */
#include "tests/app/ReferenceImage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QPainter>

#include <cstdlib>
#include <utility>

namespace screencheck {

namespace {

// Painting the same opaque colour over both pictures makes the masked areas equal. The ARGB32 copy
// leaves the caller's image untouched and gives the 32-bit pixels that the comparison reads as
// QRgb.
QImage masked(const QImage& image, const std::vector<QRect>& masks) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&copy);
    for (const QRect& mask : masks)
        painter.fillRect(mask, Qt::magenta);
    return copy;
}

// The limit itself still passes: with tolerance 10, red 100 against 110 is equal, against 111 it
// differs. One channel over the limit is enough.
bool differs(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
           std::abs(qBlue(a) - qBlue(b)) > tolerance || std::abs(qAlpha(a) - qAlpha(b)) > tolerance;
}

}  // namespace

ReferenceImage::ReferenceImage(QString referenceFolder, QString screenshotFolder)
    : referenceFolder_(std::move(referenceFolder)), screenshotFolder_(std::move(screenshotFolder)) {}

testing::AssertionResult ReferenceImage::matches(const QImage& image, const QString& name,
                                                 const std::vector<QRect>& masks, const Tolerance& tolerance) const {
    QDir().mkpath(screenshotFolder_);
    const QString actualPath = screenshotFolder_ + "/" + name + ".png";
    const QString diffPath = screenshotFolder_ + "/" + name + "-diff.png";
    const QString referencePath = referenceFolder_ + "/" + name + ".png";
    // A diff left by an earlier failure would otherwise remain beside a screenshot that now
    // matches.
    QFile::remove(diffPath);
    if (!image.save(actualPath))
        return testing::AssertionFailure() << "cannot save " << actualPath.toStdString();
    const QString review = "; review " + actualPath + " and copy it to " + referencePath + " when it is right";

    const QImage reference(referencePath);
    if (reference.isNull())
        return testing::AssertionFailure() << "no reference image" << review.toStdString();
    // The loops below index both pictures by the screenshot's width and height, so the sizes must
    // agree.
    if (reference.size() != image.size()) {
        return testing::AssertionFailure() << "the screenshot is " << image.width() << "x" << image.height()
                                           << ", the reference " << reference.width() << "x" << reference.height()
                                           << review.toStdString();
    }

    const QImage actual = masked(image, masks);
    const QImage expected = masked(reference, masks);
    QImage diff = actual.copy();
    {
        // Fades the screenshot towards white so that the red pixels stand out; the block ends the
        // painter before the loop writes to the same image.
        QPainter fade(&diff);
        fade.fillRect(diff.rect(), QColor(255, 255, 255, 200));
    }
    qint64 different = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            if (differs(a[x], b[x], tolerance.channelTolerance)) {
                ++different;
                d[x] = qRgb(255, 0, 0);
            }
        }
    }
    // Masked pixels count in the total: 50 differing pixels in 200x100 give 0.0025, reported as
    // 0.25 %, however much is masked.
    const double share = static_cast<double>(different) / (static_cast<double>(actual.width()) * actual.height());
    if (share <= tolerance.maxDifferentShare)
        return testing::AssertionSuccess();
    diff.save(diffPath);
    return testing::AssertionFailure() << different << " pixels (" << share * 100 << " %) differ from "
                                       << referencePath.toStdString() << ", see " << diffPath.toStdString()
                                       << review.toStdString();
}

}  // namespace screencheck
