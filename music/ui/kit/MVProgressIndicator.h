#pragma once

#include "music/ui/kit/CGdiPlusBitmapResource.h"
#include "toolkit/Clock.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A spinner that plays the frames of an animated GIF from the resources,
// each for its own delay, over an optional background colour.
class MVProgressIndicator : public QWidget {
public:
    struct Animation {
        std::vector<QImage> frames;
        // Per frame, in hundredths of a second.
        std::vector<int> delays;
    };

    // Its frames are timed on the clock.
    explicit MVProgressIndicator(const MV::Clock& clock, QWidget* parent = nullptr);
    ~MVProgressIndicator() override;

    // Loads a GIF of the raw-data resources ("Spinner.gif") and starts over
    // at its first frame. A GIF that cannot be loaded leaves no frames: the
    // indicator then draws nothing and does not animate.
    bool loadAnimation(const std::string& name);
    // Shows the next frame and keeps turning; nothing while animating or
    // without frames.
    void startAnimating();
    // Stops where it is: starting again goes on with the frame after the one
    // shown.
    void stopAnimating();

    bool isAnimating() const { return animating_; }
    int frameCount() const { return static_cast<int>(animation_.frames.size()); }
    // The frame shown.
    int shownFrame() const { return shownFrame_; }

    // The frames of a GIF and their delays; nothing when it does not decode.
    static Animation readAnimation(const QByteArray& bytes);
    // How long a frame stays, in milliseconds: its delay, but never below
    // the 10 ms of the shortest window timer, so a 0 delay cannot spin.
    static unsigned frameInterval(int delayHundredths);

    // ARGB filled under the frames; fully transparent by default.
    uint32_t backgroundColor = 0x00FFFFFF;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the frame at the index, starts its timer and moves the index on.
    void showNextFrame();

    CGdiPlusBitmapResource image_;
    Animation animation_;
    int frameIndex_ = 0;
    int shownFrame_ = 0;
    bool animating_ = false;
    std::unique_ptr<MV::Clock::Timer> timer_;
};
