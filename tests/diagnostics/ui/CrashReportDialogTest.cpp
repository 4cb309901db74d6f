/*
 * Drives CrashReportDialog as a user would, with simulated keys and clicks, and checks its texts,
 * the result it reports and what its getters return afterwards. Controls are found by object name,
 * and several of those names are numbers. The dialog reports through a callback that receives the
 * result (1 to send, 2 not to) and the state of the "Don't ask again" box. The last test builds a
 * dialog for each of several UI languages.
 */
#include "diagnostics/ui/CrashReportDialog.h"

#include "settings/RegionalSettings.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <utility>
#include <vector>

namespace {

class CrashReportDialogTest : public testing::Test {
protected:
    // The fixture's dialog_ member is constructed before SetUp runs, and a widget needs an
    // existing application, so the application is created here.
    static void SetUpTestSuite() { testsupport::ensureApplication(); }

    void SetUp() override {
        RegionalSettings::setThreadUILanguage(1033);
        dialog_.SetResultCallback([this](int result, int remember) { results_.emplace_back(result, remember); });
        dialog_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    }

    // The search goes through nested children too. It gives null when no object has that name or
    // when the object is of another class. EXPECT is used because ASSERT cannot return from a
    // function with a result.
    template <typename Widget>
    Widget* control(const char* id) {
        Widget* widget = dialog_.findChild<Widget*>(id);
        EXPECT_TRUE(widget) << id;
        return widget;
    }

    // Typed as one key event carrying the text (the test keyboard knows no
    // letters beyond ASCII).
    void type(const char* id, const QString& text) {
        // Looking the control up as a plain QWidget lets one helper serve the single-line fields
        // and the comments box.
        QTest::sendKeyEvent(QTest::Click, control<QWidget>(id), Qt::Key_unknown, text, Qt::NoModifier);
    }
    void press(const char* id) { QTest::mouseClick(control<QPushButton>(id), Qt::LeftButton); }

    CrashReportDialog dialog_;
    // Keeps each call instead of the last one, so a second report from the same dialog would show
    // as an extra pair.
    std::vector<std::pair<int, int>> results_;
};

}  // namespace

// The containment check below takes direct children only, because geometry() is relative to a
// widget's own parent: a control inside the comments group would be measured against the group.
TEST_F(CrashReportDialogTest, ShowsTheQuestionWithAnUntickedBox) {
    EXPECT_EQ("Problem Report", dialog_.windowTitle());
    EXPECT_EQ("Movaro Lumbra unexpectedly quit. Would you like to send a report so we can fix the problem?",
              control<QLabel>("question")->text());
    EXPECT_EQ("Name  (optional)", control<QLabel>("nameLabel")->text());
    EXPECT_EQ("Email  (optional)", control<QLabel>("emailLabel")->text());
    EXPECT_EQ("Comments  (optional)", control<QGroupBox>("commentsGroup")->title());
    EXPECT_EQ("Please describe any steps needed to trigger the problem", control<QLabel>("stepsLabel")->text());
    EXPECT_EQ("Don't ask again", control<QCheckBox>("1044")->text());
    EXPECT_FALSE(control<QCheckBox>("1044")->isChecked());
    EXPECT_EQ("Send Report", control<QPushButton>("1")->text());
    EXPECT_TRUE(control<QPushButton>("1")->isDefault());
    EXPECT_EQ("Don't send", control<QPushButton>("2")->text());
    EXPECT_TRUE(control<QLineEdit>("1005")->text().isEmpty());

    // Every control lies inside the dialog.
    for (QWidget* child : dialog_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog_.rect().contains(child->geometry())) << child->objectName().toStdString();

    const QString folder = MOVARO_SCREENSHOT_DIR;
    // QPixmap::save creates no folders, so the path must exist first.
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog_.grab().save(folder + "/CrashReportDialog.png"));
}

TEST_F(CrashReportDialogTest, SendReportHandsOverTheTexts) {
    type("1005", QString::fromUtf8("Jürgen"));
    type("1043", "j@example.com");
    type("1042", "It closed while syncing");
    // Return must stay in the comments box as a line break; in a single-line field it triggers the
    // default button, as a later test shows.
    QTest::keyClick(control<QWidget>("1042"), Qt::Key_Return);
    type("1042", "a second line");
    press("1");
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}}), results_);
    // The texts are read after the dialog has closed, so they must outlive its window.
    EXPECT_EQ(L"Jürgen", dialog_.GetUserName());
    EXPECT_EQ(L"j@example.com", dialog_.GetUserEmail());
    EXPECT_EQ(L"It closed while syncing\na second line", dialog_.GetComments()) << "Return adds a line";
    EXPECT_FALSE(dialog_.isVisible());
}

TEST_F(CrashReportDialogTest, DontSendForgetsTheTexts) {
    type("1005", "Jane");
    type("1042", "comment");
    press("2");
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0}}), results_);
    // The same getters that return the texts after sending give empty strings once the user
    // declines.
    EXPECT_TRUE(dialog_.GetUserName().empty());
    EXPECT_TRUE(dialog_.GetComments().empty());
    EXPECT_FALSE(dialog_.isVisible());
}

TEST_F(CrashReportDialogTest, EveryWayOutReportsOnceWithTheBox) {
    struct Case {
        const char* description;
        bool tick;
        int result;
        int remember;
    };
    // The description selects the action in the chain below, and an unknown one falls through to
    // Return in a field, so a new row needs its own branch.
    const Case cases[] = {
        {"Send Report", true, 1, 1},
        {"Don't send", true, 2, 1},
        {"Escape", false, 2, 0},
        {"close box", true, 2, 1},
        {"Return in a field", false, 1, 0},
    };
    for (const Case& item : cases) {
        // A fresh dialog for each case, since the action closes it and the box has to start
        // unticked.
        CrashReportDialog dialog;
        std::vector<std::pair<int, int>> results;
        dialog.SetResultCallback([&](int result, int remember) { results.emplace_back(result, remember); });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        if (item.tick)
            QTest::mouseClick(dialog.findChild<QCheckBox*>("1044"), Qt::LeftButton);
        const std::string way = item.description;
        if (way == "Send Report")
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        else if (way == "Don't send")
            QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
        else if (way == "Escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (way == "close box")
            dialog.close();
        else
            QTest::keyClick(dialog.findChild<QLineEdit*>("1043"), Qt::Key_Return);
        // Comparing the whole list catches a missing report as well as a double one.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{item.result, item.remember}}), results) << item.description;
        EXPECT_FALSE(dialog.isVisible()) << item.description;
    }
}

TEST(CrashReportDialogLanguageTest, TextsFollowTheUILanguage) {
    // This test does not use the fixture, so it has to make sure of the application itself.
    testsupport::ensureApplication();
    struct Case {
        uint16_t language;
        const char* caption;
        const char* send;
    };
    // The last two languages both expect the English texts; 1049 shows the fallback.
    const Case cases[] = {
        {1031, "Problembericht", "Bericht senden"},
        {1041, "問題レポート", "レポートを送信"},
        {3082, "Informe de problemas", "Enviar informe"},
        {2057, "Problem Report", "Send Report"},
        {1049, "Problem Report", "Send Report"},
    };
    for (const Case& item : cases) {
        // Has to come before the dialog is constructed: the texts are checked without show(), so
        // the constructor must already have set them.
        RegionalSettings::setThreadUILanguage(item.language);
        CrashReportDialog dialog;
        EXPECT_EQ(QString::fromUtf8(item.caption), dialog.windowTitle()) << item.language;
        QPushButton* send = dialog.findChild<QPushButton*>("1");
        EXPECT_EQ(QString::fromUtf8(item.send), send->text()) << item.language;
        // Translations differ in length, so the button width is compared with the pixel width of
        // its text.
        EXPECT_GE(send->width(), send->fontMetrics().horizontalAdvance(send->text())) << "the text fits its button";
    }
    // The language stays set on the thread after this test, so the fixture's value is put back.
    RegionalSettings::setThreadUILanguage(1033);
}
