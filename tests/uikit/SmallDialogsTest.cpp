/*
 * Operates two modal dialogs through their child widgets and checks what they report once closed.
 * Each test passes runModal a callback that inspects and drives the open dialog, then checks the
 * returned code and, for the proxy prompt, the getters. Widgets are looked up by type and by a
 * numeric object name, so renaming one in a dialog breaks the lookups here. The alert takes its
 * texts from fields set before a run, while the prompt hands its values out after it.
 */
#include "uikit/ProtectedModeAlertDialog.h"
#include "uikit/ProxyAuthDailog.h"

#include "tests/support/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

class SmallDialogsTest : public testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed, and the tests build
    // their dialogs as locals.
    static void SetUpTestSuite() { dialogtest::ensureApplication(); }

    template <typename Widget>
    static Widget* control(QWidget& dialog, const char* id) {
        // A miss is reported with the id through EXPECT, since gtest's ASSERT macros cannot be
        // used in a function that returns a value.
        Widget* widget = dialog.findChild<Widget*>(id);
        EXPECT_TRUE(widget) << id;
        return widget;
    }
};

TEST_F(SmallDialogsTest, ProxyPromptShowsItsFieldsAndReadsThemOnOk) {
    ProxyAuthDailog prompt;
    const int result = dialogtest::runModal(prompt, [&] {
        EXPECT_EQ("Authorization", prompt.windowTitle());
        for (const char* text : {"Proxy authorization required", "Login", "Password"}) {
            bool found = false;
            // One label with exactly this text is enough; the search covers nested labels too.
            for (QLabel* label : prompt.findChildren<QLabel*>())
                found = found || label->text() == text;
            EXPECT_TRUE(found) << text;
        }
        EXPECT_EQ("Remember my credentials", control<QCheckBox>(prompt, "1006")->text());
        EXPECT_TRUE(control<QCheckBox>(prompt, "1006")->isChecked());
        EXPECT_EQ("Do not ask again", control<QPushButton>(prompt, "1007")->text());
        EXPECT_TRUE(control<QPushButton>(prompt, "1")->isDefault());
        EXPECT_TRUE(control<QPushButton>(prompt, "1")->hasFocus());
        EXPECT_EQ(QLineEdit::Password, control<QLineEdit>(prompt, "1005")->echoMode());
        // A child's geometry is relative to its own parent, so only direct children can be
        // compared with the prompt's rectangle.
        for (QWidget* child : prompt.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(prompt.rect().contains(child->geometry())) << child->objectName().toStdString();

        // The keys are sent to the named field itself, so it does not matter that button "1" holds
        // the focus.
        QTest::keyClicks(control<QLineEdit>(prompt, "1004"), "alice");
        QTest::keyClicks(control<QLineEdit>(prompt, "1005"), "s3cret");
        // The box starts checked, so this one click clears it and rememberCredentials() must turn
        // false.
        QTest::mouseClick(control<QCheckBox>(prompt, "1006"), Qt::LeftButton);
        dialogtest::saveScreenshot(prompt, "ProxyAuthDailog");
        QTest::mouseClick(control<QPushButton>(prompt, "1"), Qt::LeftButton);
    });
    EXPECT_EQ(ProxyAuthDailog::IDOK, result);
    EXPECT_EQ(L"alice", prompt.getUserName());
    EXPECT_EQ(L"s3cret", prompt.getPassword());
    EXPECT_FALSE(prompt.rememberCredentials());
    EXPECT_FALSE(prompt.doNotAskAgain());
}

TEST_F(SmallDialogsTest, ProxyPromptsDoNotAskAgainConfirmsWithTheTypedCredentials) {
    ProxyAuthDailog prompt;
    const int result = dialogtest::runModal(prompt, [&] {
        QTest::keyClicks(control<QLineEdit>(prompt, "1004"), "bob");
        QTest::keyClicks(control<QLineEdit>(prompt, "1005"), "pw");
        // This button closes the prompt with IDOK as well, so the typed fields are read; the
        // untouched check box keeps its initial true.
        QTest::mouseClick(control<QPushButton>(prompt, "1007"), Qt::LeftButton);
    });
    EXPECT_EQ(ProxyAuthDailog::IDOK, result);
    EXPECT_TRUE(prompt.doNotAskAgain());
    EXPECT_TRUE(prompt.rememberCredentials());
    EXPECT_EQ(L"bob", prompt.getUserName());
    EXPECT_EQ(L"pw", prompt.getPassword());
}

TEST_F(SmallDialogsTest, ProxyPromptCancelsWithoutReadingTheFields) {
    for (bool escape : {false, true}) {
        // A new prompt for each way of cancelling, so the second pass cannot see text from the
        // first.
        ProxyAuthDailog prompt;
        const int result = dialogtest::runModal(prompt, [&] {
            QTest::keyClicks(control<QLineEdit>(prompt, "1004"), "carol");
            if (escape)
                QTest::keyClick(&prompt, Qt::Key_Escape);
            else
                QTest::mouseClick(control<QPushButton>(prompt, "2"), Qt::LeftButton);
        });
        EXPECT_EQ(ProxyAuthDailog::IDCANCEL, result) << escape;
        // "carol" was typed but never taken over: the getter stays empty unless the prompt is
        // confirmed.
        EXPECT_EQ(L"", prompt.getUserName());
    }
}

TEST_F(SmallDialogsTest, AlertShowsThePagesCaptionAndTextEachTime) {
    // One alert serves all three runs, which shows that title and text are read anew each time:
    // the second case must replace the first one's texts with empty ones.
    ProtectedModeAlertDialog alert;
    struct Case {
        const wchar_t* title;
        const wchar_t* text;
        const char* button;
        int result;
    } cases[] = {
        {L"Sync in progress", L"Closing now stops the sync. Close anyway?", "1", ProtectedModeAlertDialog::IDOK},
        {L"", L"", "2", ProtectedModeAlertDialog::IDCANCEL},
        {L"Again", L"Escape closes", nullptr, ProtectedModeAlertDialog::IDCANCEL},
    };
    for (const Case& c : cases) {
        alert.alertTitle = c.title;
        alert.alertText = c.text;
        const int result = dialogtest::runModal(alert, [&] {
            EXPECT_EQ(QString::fromWCharArray(c.title), alert.windowTitle());
            EXPECT_EQ(QString::fromWCharArray(c.text), control<QLabel>(alert, "1039")->text());
            EXPECT_EQ("Continue", control<QPushButton>(alert, "1")->text());
            EXPECT_TRUE(control<QPushButton>(alert, "1")->isDefault());
            EXPECT_EQ("Close", control<QPushButton>(alert, "2")->text());
            EXPECT_FALSE(alert.windowIcon().isNull());
            // A null button stands for closing with Escape, which must give the same result as
            // button "2".
            if (c.button == nullptr) {
                QTest::keyClick(&alert, Qt::Key_Escape);
                return;
            }
            // Of the two cases that get this far, only the first has a title, so the picture is
            // saved once and not overwritten by the blank alert.
            if (*c.title)
                dialogtest::saveScreenshot(alert, "ProtectedModeAlertDialog");
            QTest::mouseClick(control<QPushButton>(alert, c.button), Qt::LeftButton);
        });
        EXPECT_EQ(c.result, result);
    }
}

}  // namespace
