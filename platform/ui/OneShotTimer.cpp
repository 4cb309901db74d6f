/*
 * Wraps a single-shot QTimer whose timeout calls the stored tick; start replaces both the interval
 * and the tick, and stop clears the pending one.
 */
#include "platform/ui/OneShotTimer.h"

#include <QtCore/QTimer>

namespace platform {
namespace ui {

struct OneShotTimer::Loop {
    QTimer timer;
    Tick tick;
};

OneShotTimer::OneShotTimer() : loop_(std::make_unique<Loop>()) {
    loop_->timer.setSingleShot(true);
    Loop* loop = loop_.get();
    QObject::connect(&loop->timer, &QTimer::timeout, [loop] {
        // Runs a copy, because the tick may itself call start or stop, which replace the stored
        // function while it runs.
        Tick tick = loop->tick;
        if (tick)
            tick();
    });
}

OneShotTimer::~OneShotTimer() = default;

void OneShotTimer::start(unsigned intervalMs, Tick tick) {
    loop_->tick = std::move(tick);
    loop_->timer.start(static_cast<int>(intervalMs));
}

void OneShotTimer::stop() {
    loop_->timer.stop();
    loop_->tick = nullptr;
}

bool OneShotTimer::isActive() const {
    return loop_->timer.isActive();
}

}  // namespace ui
}  // namespace platform
