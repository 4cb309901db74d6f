#pragma once

#include "music/ui/kit/MVControlTimer.h"
#include "platform/ui/ScreenMetrics.h"
#include "tests/support/QtTestApp.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kittest {

// The one widget application of a test process, from the kit's Qt bootstrap.
inline QApplication& application() {
    return testsupport::ensureApplication();
}

// Lays out and draws as on a screen of the given resolution while it lives.
class ScopedDpi {
public:
    explicit ScopedDpi(int dpi) { platform::ui::setScreenDpiOverride(dpi); }
    ~ScopedDpi() { platform::ui::setScreenDpiOverride(0); }
    ScopedDpi(const ScopedDpi&) = delete;
    ScopedDpi& operator=(const ScopedDpi&) = delete;
};

// What the widget shows, and a copy of it in the build folder for a person
// to look at.
inline QImage render(QWidget& widget, const std::string& screenshotName = std::string()) {
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (!screenshotName.empty()) {
        const QString folder = QStringLiteral(MOVARO_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        image.save(folder + "/" + QString::fromStdString(screenshotName) + ".png");
    }
    return image;
}

inline QRgb pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

// A clock the test moves by hand: every control timer made while it lives
// is one of its own, and advance() fires those that come due, in order.
class ManualClock {
public:
    struct Started {
        unsigned intervalMs;
        unsigned atMs;
    };

    ManualClock() {
        MVControlTimer::setFactory([this] { return std::make_unique<Timer>(this); });
    }
    ~ManualClock() { MVControlTimer::setFactory(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    unsigned now() const { return now_; }

    // Moves the time on, firing each timer that comes due on the way.
    void advance(unsigned ms) {
        const unsigned end = now_ + ms;
        while (true) {
            Timer* next = nullptr;
            for (Timer* timer : timers_) {
                if (timer->active && timer->due <= end && (!next || timer->due < next->due))
                    next = timer;
            }
            if (!next)
                break;
            now_ = next->due;
            next->active = false;
            MVControlTimer::Tick tick = next->tick;
            tick();
        }
        now_ = end;
    }

    // Every start of a timer so far, in order.
    const std::vector<Started>& starts() const { return starts_; }
    void clearStarts() { starts_.clear(); }
    int activeCount() const {
        return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](Timer* t) { return t->active; }));
    }

private:
    struct Timer : MVControlTimer {
        explicit Timer(ManualClock* clock) : clock(clock) { clock->timers_.push_back(this); }
        ~Timer() override { clock->timers_.erase(std::find(clock->timers_.begin(), clock->timers_.end(), this)); }
        void start(unsigned intervalMs, Tick newTick) override {
            tick = std::move(newTick);
            due = clock->now_ + intervalMs;
            active = true;
            clock->starts_.push_back({intervalMs, clock->now_});
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }

        ManualClock* clock;
        Tick tick;
        unsigned due = 0;
        bool active = false;
    };

    unsigned now_ = 0;
    std::vector<Timer*> timers_;
    std::vector<Started> starts_;
};

}  // namespace kittest
