/*
 * Drives the region dialog as a user would, by selecting an entry and clicking, and then looks at
 * the Languages object behind it to see whether an installer was started. The fixture provides the
 * Qt application, a German locale and an installer script that records its arguments. The
 * Languages object is built after the configuration is written and outlives the dialogs, so its
 * process can still be examined once they are gone. The thread's UI language is shared state that
 * the dialog changes, so tests set it back to 1033.
 */
#include "setup/RegionDialog.h"

#include "settings/RegionalSettings.h"
#include "setup/Languages.h"
#include "tests/setup/SetupFolder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

class RegionDialogTest : public testing::Test {
protected:
    // Qt widgets cannot be created without an application object, so it is made before the first
    // test of the suite runs.
    static void SetUpTestSuite() { testsupport::ensureApplication(); }

    void SetUp() override {
        environment_.locale("de_DE.UTF-8");
        recorded_ = setuptest::installRecordingInstaller();
    }

    testsupport::ScopedEnvironment environment_;
    std::string recorded_;
};

TEST_F(RegionDialogTest, ShowsTheRegionsWithTheDefaultSelectedAndInstallsTheChoiceOnOk) {
    setuptest::writeConfiguration("1033;1031;1036");
    // The texts checked below are English, so the thread has to start out in English; building the
    // dialog then switches it to the language of the preselected region.
    RegionalSettings::setThreadUILanguage(1033);
    Languages languages(setuptest::programFolder());
    RegionDialog dialog(languages);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(QStringLiteral("Installed Region"), dialog.windowTitle());
    EXPECT_EQ(QStringLiteral("OK"), dialog.okButton()->text());
    EXPECT_EQ(QStringLiteral("Cancel"), dialog.cancelButton()->text());
    // The prompt has no accessor of its own, so the labels are searched for its text.
    bool prompt = false;
    for (auto* label : dialog.findChildren<QLabel*>())
        prompt = prompt || label->text() == QStringLiteral("Please select a region.");
    EXPECT_TRUE(prompt);

    QStringList names;
    for (int i = 0; i < dialog.regionBox()->count(); ++i)
        names << dialog.regionBox()->itemText(i);
    // France (1036) comes before United States (1033), so the box is ordered by name and not by
    // language id.
    EXPECT_EQ((QStringList{"Deutschland", "France", "United States"}), names);
    EXPECT_EQ(QStringLiteral("Deutschland"), dialog.regionBox()->currentText());
    // The dialog speaks the selected region's language from then on.
    EXPECT_EQ(1031, RegionalSettings::threadUILanguage());

    const QString folder = QStringLiteral(MOVARO_SCREENSHOT_DIR);
    // QPixmap::save does not create folders, so the target has to exist first.
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog.grab().save(folder + "/RegionDialog.png"));

    // Index 1 is France in the sorted list, which differs from the default. The arguments recorded
    // below therefore prove that the current selection is installed and not the preselected
    // region.
    dialog.regionBox()->setCurrentIndex(1);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    ASSERT_NE(nullptr, languages.installerProcess());
    // The script must have finished before its output file is read.
    languages.installerProcess()->wait();
    EXPECT_NE(std::string::npos, testsupport::readFile(recorded_).find("TRANSFORMS=:fr-fr.mst\nLOCALE=1036\n"));
    RegionalSettings::setThreadUILanguage(1033);
}

TEST_F(RegionDialogTest, OkWithoutSelectionAndCancelStartNothing) {
    setuptest::writeConfiguration("1033;1031");
    Languages languages(setuptest::programFolder());
    {
        RegionDialog dialog(languages);
        // Clears the preselected region. OK still accepts the dialog, but without a region there
        // is nothing to launch.
        dialog.regionBox()->setCurrentIndex(-1);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(QDialog::Accepted, dialog.result());
    }
    {
        RegionDialog dialog(languages);
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(QDialog::Rejected, dialog.result());
    }
    {
        RegionDialog dialog(languages);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Closing the window must count as Cancel and not as a confirmation.
        dialog.close();
        EXPECT_EQ(QDialog::Rejected, dialog.result());
    }
    // The three dialogs share one Languages, so a single check here covers them all. The script
    // never ran, so its output file reads as empty.
    EXPECT_EQ(nullptr, languages.installerProcess());
    EXPECT_EQ("", testsupport::readFile(recorded_));
    RegionalSettings::setThreadUILanguage(1033);
}

TEST_F(RegionDialogTest, NoPreselectionWhenTheDefaultRegionIsNotListed) {
    setuptest::writeConfiguration("1041;1036");
    Languages languages(setuptest::programFolder());
    RegionDialog dialog(languages);
    // Deutschland is not offered and the fallback name United States is not in the list either. Qt
    // makes the first item current when an empty combo box is filled, so -1 shows that the dialog
    // does not leave that accidental choice standing.
    EXPECT_EQ(-1, dialog.regionBox()->currentIndex());
    EXPECT_EQ(2, dialog.regionBox()->count());
}

}  // namespace
