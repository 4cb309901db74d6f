/*
 * Opens the dialog modally, presses a button or key from a function that runs while it is open,
 * and then checks the result code and how often the update callback ran. The widgets are found by
 * object names made of numbers: "1045" is the message, "1046" the update button and "1" the OK
 * button.
 */
#include "app/UnsupportedStatusDialog.h"

#include "tests/support/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

class UnsupportedStatusDialogTest : public testing::Test {
protected:
    // Widgets need an application object, so it is made once, before the first test of the suite
    // builds a dialog.
    static void SetUpTestSuite() { dialogtest::ensureApplication(); }
};

TEST_F(UnsupportedStatusDialogTest, ShowsTheServersMessageAndRunsTheCheckFromItsButton) {
    // The click field names the button to press; nullptr means Escape. Both buttons end with IDOK,
    // so only the checks count tells the update button (1) from plain OK (0).
    struct Case {
        const wchar_t* buttonText;
        const char* shownButtonText;
        const char* click;
        int result;
        int checks;
    } cases[] = {
        {L"Update now", "Update now", "1046", UnsupportedStatusDialog::IDOK, 1},
        // Without a text from the server the button keeps its own.
        {L"", "Check for updates", "1046", UnsupportedStatusDialog::IDOK, 1},
        {L"", "Check for updates", "1", UnsupportedStatusDialog::IDOK, 0},
        {L"", "Check for updates", nullptr, UnsupportedStatusDialog::IDCANCEL, 0},
    };
    const std::wstring message = L"This version is no longer supported. Please update.";
    for (const Case& c : cases) {
        UnsupportedStatusDialog dialog(message, c.buttonText);
        int checks = 0;
        dialog.checkForUpdatesCallback = [&] { ++checks; };
        // The call returns only once the dialog has closed, so both paths through the function end
        // with an input that closes it.
        const int result = dialogtest::runModal(dialog, [&] {
            EXPECT_EQ(QString::fromStdWString(message), dialog.windowTitle());
            EXPECT_EQ(QString::fromStdWString(message), dialog.findChild<QLabel*>("1045")->text());
            EXPECT_EQ(c.shownButtonText, dialog.findChild<QPushButton*>("1046")->text());
            EXPECT_EQ("OK", dialog.findChild<QPushButton*>("1")->text());
            EXPECT_TRUE(dialog.findChild<QPushButton*>("1")->isDefault());
            if (!c.click) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            if (*c.buttonText)
                dialogtest::saveScreenshot(dialog, "UnsupportedStatusDialog");
            QTest::mouseClick(dialog.findChild<QPushButton*>(c.click), Qt::LeftButton);
        });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.checks, checks);
    }
}

TEST_F(UnsupportedStatusDialogTest, AnEmptyCallbackStillCloses) {
    // The callback is left unset here, and pressing the update button must still close the dialog
    // with IDOK.
    UnsupportedStatusDialog dialog(L"Unsupported", L"");
    const int result = dialogtest::runModal(dialog, [&] {
        QTest::mouseClick(dialog.findChild<QPushButton*>("1046"), Qt::LeftButton);
    });
    EXPECT_EQ(UnsupportedStatusDialog::IDOK, result);
}

}  // namespace
