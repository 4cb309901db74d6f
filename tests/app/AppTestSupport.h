#pragma once

#include "app/NotificationAreaIcon.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtWidgets/QApplication>

#include <chrono>
#include <functional>
#include <string>

// The one widgets application of a test process, made on first use (offscreen).
inline QApplication& appTestApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Runs the event loop until the condition holds or the time-out passes.
inline bool processEventsUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A notification area that the test switches on and off, counting calls.
class FakeNotificationAreaIcon : public NotificationAreaIcon {
public:
    struct Record {
        bool available = true;
        bool shown = false;
        int adds = 0;
        int removes = 0;
        QMenu* menu = nullptr;
    };

    explicit FakeNotificationAreaIcon(Record& record) : record_(record) {}
    bool isAvailable() const override { return record_.available; }
    bool add(const QIcon&, const std::string&) override {
        ++record_.adds;
        record_.shown = record_.available;
        return record_.available;
    }
    bool modify(const QIcon&, const std::string&) override { return record_.shown; }
    bool remove() override {
        ++record_.removes;
        record_.shown = false;
        return true;
    }
    void setMenu(QMenu* menu) override { record_.menu = menu; }

private:
    Record& record_;
};
