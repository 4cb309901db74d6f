/*
 * Shows a dialog modally while a queued action works on it, and saves pictures of widgets,
 * reporting trouble as failed expectations.
 */
#include "tests/support/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>

#include <cstdlib>

namespace dialogtest {

int runModal(QDialog& dialog, const std::function<void()>& action) {
    // exec() blocks, so the action is queued first and runs inside the dialog's own loop; exec()
    // returns only once something closes the dialog.
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        action();
    });
    return dialog.exec();
}

void saveScreenshot(QWidget& widget, const std::string& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(folder);
    const char* suffix = std::getenv("MOVARO_SCREENSHOT_SUFFIX");
    const QString path = folder + "/" + QString::fromStdString(name) + (suffix ? suffix : "") + ".png";
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

}  // namespace dialogtest
