/*
 * Plays a GIF decoded up front into frames and delays. Loading resets both indexes and leaves the
 * animation stopped on the first frame; startAnimating then begins a chain in which each shown
 * frame starts the timer for the next. Stopping breaks the chain but keeps the indexes.
 */
#include "music/ui/kit/MVProgressIndicator.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <algorithm>

MVProgressIndicator::MVProgressIndicator(const MV::Clock& clock, QWidget* parent)
    : QWidget(parent), timer_(clock.createTimer()) {}

MVProgressIndicator::~MVProgressIndicator() {
    stopAnimating();
}

MVProgressIndicator::Animation MVProgressIndicator::readAnimation(const QByteArray& bytes) {
    Animation animation;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    while (reader.canRead()) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        animation.frames.push_back(std::move(frame));
        // Qt gives milliseconds and the delays are kept in hundredths: 100 becomes 10. A negative
        // delay counts as 0.
        animation.delays.push_back(std::max(reader.nextImageDelay(), 0) / 10);
    }
    return animation;
}

unsigned MVProgressIndicator::frameInterval(int delayHundredths) {
    constexpr unsigned ShortestTimer = 10;
    // A delay of 4 gives 40 ms; 0 gives the minimum of 10.
    return std::max(ShortestTimer, static_cast<unsigned>(std::max(delayHundredths, 0)) * 10);
}

bool MVProgressIndicator::loadAnimation(const std::string& name) {
    // The frames belong to the image: a failed load leaves none, so nothing
    // can be shown of an image no longer held.
    stopAnimating();
    animation_ = Animation();
    frameIndex_ = 0;
    shownFrame_ = 0;
    if (!image_.load(name, CGdiPlusBitmapResource::RawDataType))
        return false;
    animation_ = readAnimation(image_.bytes());
    update();
    return !animation_.frames.empty();
}

void MVProgressIndicator::startAnimating() {
    // The check for frames also guards showNextFrame, which indexes the delays and divides by the
    // frame count.
    if (animating_ || animation_.frames.empty())
        return;
    animating_ = true;
    showNextFrame();
}

void MVProgressIndicator::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    timer_->stop();
}

void MVProgressIndicator::showNextFrame() {
    shownFrame_ = frameIndex_;
    // Started afresh for each frame because the delays may differ.
    timer_->start(frameInterval(animation_.delays[static_cast<size_t>(shownFrame_)]), [this] {
        if (animating_)
            showNextFrame();
    });
    // Already one ahead of the frame shown: with three frames, showing 2 leaves 0 here, which is
    // where a restart goes on.
    frameIndex_ = (frameIndex_ + 1) % frameCount();
    update();
}

void MVProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if ((backgroundColor >> 24) != 0)
        painter.fillRect(rect(), QColor::fromRgba(backgroundColor));
    if (animation_.frames.empty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), animation_.frames[static_cast<size_t>(shownFrame_)]);
}
