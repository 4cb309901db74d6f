#pragma once

#include "toolkit/SystemClock.h"

#include <memory>

namespace MV {

// The system clock whose one-shot timers are window timers: each ticks on the
// event loop of the thread that made it, where the controls that own it live.
// The program hands it in where it composes the screens' dependencies.
class WindowClock : public SystemClock {
public:
    std::unique_ptr<Timer> createTimer() const override;
};

}  // namespace MV
