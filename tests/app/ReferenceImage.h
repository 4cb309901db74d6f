#pragma once

#include <gtest/gtest.h>

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <vector>

namespace screencheck {

// How far a screenshot may stray from its reviewed reference: a pixel counts
// as different when one of its channels is off by more than channelTolerance,
// and the images match while at most maxDifferentShare of the pixels differ.
struct Tolerance {
    int channelTolerance = 24;
    double maxDifferentShare = 0.002;
};

// The reviewed reference images in one folder and the screenshots of this
// run in another.
class ReferenceImage {
public:
    ReferenceImage(QString referenceFolder, QString screenshotFolder);

    // Saves the image as <screenshots>/<name>.png, then compares it with
    // <references>/<name>.png after painting the masked rectangles (what
    // varies from run to run) in one colour on both. When the reference is
    // missing, of another size or too different, it also saves
    // <name>-diff.png (the different pixels in red over a faded copy) and
    // fails with a message that names the files to review and copy.
    testing::AssertionResult matches(const QImage& image, const QString& name, const std::vector<QRect>& masks = {},
                                     const Tolerance& tolerance = Tolerance()) const;

private:
    QString referenceFolder_;
    QString screenshotFolder_;
};

}  // namespace screencheck
