#include "tests/support/QtTestApp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <cstdlib>

namespace testsupport {

QApplication& ensureApplication() {
    if (!QCoreApplication::instance()) {
        ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        static int argc = 1;
        static char name[] = "movaro_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Wakes the wait for events below at least this often, so that a
    // condition no event tells of is still asked: without the wait the loop
    // spins, and takes the processor from the engine's processes, the peers'
    // threads and the other tests the condition waits for.
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace testsupport
