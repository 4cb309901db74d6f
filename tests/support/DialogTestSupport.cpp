#include "tests/support/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <cstdlib>

namespace dialogtest {

void ensureApplication() {
    if (QApplication::instance())
        return;
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    static int argc = 1;
    static char name[] = "dialog_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

int runModal(QDialog& dialog, const std::function<void()>& action) {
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
