#pragma once

#include <chrono>
#include <functional>

class QApplication;

namespace testsupport {

// The one Qt application of a test process, made on first use: offscreen,
// with Qt's own scaling off so that the screen's resolution reaches the
// windows as the program sizes them.
QApplication& ensureApplication();

// Runs the event loop until the condition holds or the time-out passes; true when it held.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace testsupport
