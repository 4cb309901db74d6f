#pragma once

#include "app/NotificationAreaIcon.h"
#include "tests/support/QtTestApp.h"

#include <QtWidgets/QApplication>

#include <string>

// The one widgets application of a test process, from the kit's Qt bootstrap.
inline QApplication& appTestApplication() {
    return testsupport::ensureApplication();
}

using testsupport::processEventsUntil;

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
