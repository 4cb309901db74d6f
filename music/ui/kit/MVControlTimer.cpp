/*
 * Hands out one-shot timers: create() uses the installed factory if there is one, and otherwise a
 * QTimer that runs a stored callback. Changing the factory affects only the timers made
 * afterwards.
 */
#include "music/ui/kit/MVControlTimer.h"

#include <QtCore/QTimer>

namespace {

class QtControlTimer : public MVControlTimer {
public:
    QtControlTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The tick runs from a copy, because it may call start() or stop(), which replace
            // tick_ and would otherwise destroy the function while it is running.
            Tick tick = tick_;
            if (tick)
                tick();
        });
    }

    void start(unsigned intervalMs, Tick tick) override {
        tick_ = std::move(tick);
        timer_.start(static_cast<int>(intervalMs));
    }

    void stop() override {
        timer_.stop();
        tick_ = nullptr;
    }

    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    Tick tick_;
};

MVControlTimer::Factory& installedFactory() {
    // A static inside the function is built on first use, so it is ready even for calls made while
    // other statics start up.
    static MVControlTimer::Factory factory;
    return factory;
}

}  // namespace

std::unique_ptr<MVControlTimer> MVControlTimer::create() {
    if (installedFactory())
        return installedFactory()();
    return std::make_unique<QtControlTimer>();
}

void MVControlTimer::setFactory(Factory factory) {
    installedFactory() = std::move(factory);
}
