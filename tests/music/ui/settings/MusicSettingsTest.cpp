/*
 * Runs the music settings popover and the settings dialog against a fake screen context, then
 * checks what reached that context: its settings, its recorded events and its count of device
 * updates. Text building and item sizes are checked as plain functions, while the menu itself is
 * driven by a click or key queued before it opens. Dialog tests change the controls, then save or
 * cancel, and read the settings back. Folder picks come from a callback passed to the dialog's
 * constructor, so a test scripts what the user would choose.
 */
#include "music/ui/settings/MVMusicPopoverSettings.h"
#include "music/ui/settings/MVMusicSettingsController.h"
#include "platform/ui/StringTable.h"
#include "tests/music/ui/FakeMusicScreenContext.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <filesystem>

namespace {

using screentest::FakeMusicScreenContext;

// Keeps folder changes and other setting changes in separate counters, so a test can tell which
// notice a save sent and how often.
class RecordingSettingsListener : public MVMusicSettingsListener {
public:
    void musicFoldersChanged(MVMusicSettings*) override { ++foldersChanged; }
    void settingChanged(MVMusicSettings*) override { ++settingsChanged; }
    int foldersChanged = 0;
    int settingsChanged = 0;
};

class MusicSettingsTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed, and the popover and
    // the dialog are both widgets.
    void SetUp() override { dialogtest::ensureApplication(); }

    // The directory is really made on disk, because the dialog lists only folders that exist. A
    // path that is merely named, such as "gone" further down, does not appear in the list.
    static std::string folder(const std::string& name) {
        const std::string path = testsupport::rootPath("music/" + name);
        std::filesystem::create_directories(path);
        return path;
    }
};

TEST_F(MusicSettingsTest, PopoverTextsAndSizes) {
    EXPECT_EQ(MVMusicPopoverSettings::userText("Logged in as\r\n%s", "Ann"), "Logged in as\r\nAnn");
    // A name is never read as a format.
    EXPECT_EQ(MVMusicPopoverSettings::userText("Logged in as\r\n%s", "%s%d%n"), "Logged in as\r\n%s%d%n");

    struct Case {
        int id;
        double scale;
        QSize text;
        QSize expected;
    };
    // Items 1 and 3 come out as 180 by 30 times the scale, so 270 by 45 at 1.5. Item 2 grows with
    // its text plus 20 scaled pixels each way: 100 + 20 stays under the minimum of 180, 300 + 20
    // gives 320, and at 1.5 it is 300 + 30 = 330 wide and 45 + 30 = 75 high.
    const Case cases[] = {
        {1, 1.0, QSize(120, 18), QSize(180, 30)},   {3, 1.5, QSize(50, 18), QSize(270, 45)},
        {2, 1.0, QSize(100, 30), QSize(180, 50)},   {2, 1.0, QSize(300, 30), QSize(320, 50)},
        {2, 1.5, QSize(300, 45), QSize(330, 75)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MVMusicPopoverSettings::itemSize(c.id, c.scale, c.text), c.expected) << c.id << " at " << c.scale;
}

TEST_F(MusicSettingsTest, EveryLanguageHasTheScreensTextsWithTheirPlaceholders) {
    const uint16_t languages[] = {1028, 1031, 1033, 1036, 1040, 1041, 1042, 2052, 3082};
    const unsigned ids[] = {106, 107, 110, 112, 120, 121, 122, 180, 181, 182, 183, 184, 185};
    for (uint16_t language : languages) {
        for (unsigned id : ids) {
            const std::string text = platform::ui::StringTable::loadString(id, language);
            // The English text is the reference for 180 and 181, which must read the same in all
            // the listed languages.
            const std::string english = platform::ui::StringTable::loadString(id, 1033);
            EXPECT_FALSE(text.empty()) << id << " in " << language;
            // A name or model goes into the one placeholder the text keeps.
            const bool formatted = id == 121 || id == 185;
            // Comparing with a flag checks both directions: 121 and 185 must keep their
            // placeholder, and a stray one in another text fails as well.
            EXPECT_EQ(text.find("%s") != std::string::npos, formatted) << id << " in " << language;
            if (id == 180 || id == 181) {
                EXPECT_EQ(text, english) << language;
            }
        }
    }
}

TEST_F(MusicSettingsTest, PopoverAnswersTheChosenItemOrNothingWhenDismissed) {
    FakeMusicScreenContext context;
    context.name = "Ann Example-With-A-Rather-Long-Name";
    std::unique_ptr<MVMusicPopoverSettings> popover = MVMusicPopoverSettings::create(&context);
    MVMusicPopoverMenu& menu = popover->menu();
    ASSERT_EQ(menu.items().size(), 3u);
    EXPECT_EQ(menu.items()[0].text, "Advanced Settings");
    // userText keeps the "\r\n" of its format, as the first test shows, but the menu item must
    // hold a plain "\n".
    EXPECT_EQ(menu.items()[1].text, "Logged in as\nAnn Example-With-A-Rather-Long-Name");
    EXPECT_EQ(menu.items()[2].text, "Log Out");
    // The long name widens the menu beyond its 180 pixels.
    EXPECT_GT(menu.width(), 180);

    // show() returns only once the menu is answered, so the click has to be queued beforehand; the
    // zero timer fires when show() runs its event loop. Item 2 is the third entry, "Log Out".
    QTimer::singleShot(0, &menu, [&menu] {
        dialogtest::saveScreenshot(menu, "PopoverSettings");
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.itemRect(2).center());
    });
    EXPECT_EQ(popover->show(nullptr, QPoint(400, 300)), MVMusicPopoverSettings::LogOut);
    // The menu opens to the left of the given point: its last pixel column is 399, just before x =
    // 400, and its top is level with the point.
    EXPECT_EQ(menu.geometry().topRight(), QPoint(399, 300));

    QTimer::singleShot(0, &menu, [&menu] { QTest::keyClick(&menu, Qt::Key_Escape); });
    EXPECT_EQ(popover->show(nullptr, QPoint(400, 300)), MVMusicPopoverSettings::Dismissed);

    const FakeMusicScreenContext::Event viewed{"", "Viewed", "Settings Menu"};
    // One event per show, whether an item was chosen or the menu dismissed. The whole list is
    // compared, so an extra event for the log out would fail too.
    EXPECT_EQ(context.eventsSoFar(), (std::vector<FakeMusicScreenContext::Event>{viewed, viewed}));
}

TEST_F(MusicSettingsTest, ManualAddressFollowsTheBoxAndTheWatchRecord) {
    FakeMusicScreenContext context;
    {
        MVMusicSettingsController dialog(&context);
        // Without a tracker in the context the label falls back to the plain word "watch" and no
        // address is proposed.
        EXPECT_EQ(dialog.forceManualAddress().text(), "Force manual IP address for watch");
        EXPECT_FALSE(dialog.forceManualAddress().isChecked());
        EXPECT_FALSE(dialog.manualAddressEdit().isEnabled());
        EXPECT_EQ(dialog.manualAddressEdit().text(), "");
    }

    // The watch's name holds a "%s" on purpose: it must reach the label unchanged. The tracker is
    // set before the second dialog is built, which then proposes the watch's address while the box
    // is still unticked.
    context.tracker = MVMusicScreenContext::Tracker{"W1 %s", "192.168.1.40"};
    MVMusicSettingsController dialog(&context);
    EXPECT_EQ(dialog.forceManualAddress().text(), "Force manual IP address for W1 %s");
    EXPECT_FALSE(dialog.manualAddressEdit().isEnabled());
    EXPECT_EQ(dialog.manualAddressEdit().text(), "192.168.1.40");

    dialog.show();
    // The OK button gets a simulated mouse click below, so the window should be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.forceManualAddress().click();
    EXPECT_TRUE(dialog.manualAddressEdit().isEnabled());
    EXPECT_EQ(dialog.manualAddressEdit().text(), "192.168.1.40");
    dialog.manualAddressEdit().setText("10.0.0.9");
    dialogtest::saveScreenshot(dialog, "MusicSettings");
    QTest::mouseClick(&dialog.okButton(), Qt::LeftButton);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(context.settings.getManualDeviceAddress(), "10.0.0.9");
    EXPECT_EQ(context.deviceUpdates, 1);

    // Opened again with an address set: ticked, editable and showing it.
    MVMusicSettingsController again(&context);
    EXPECT_TRUE(again.forceManualAddress().isChecked());
    EXPECT_TRUE(again.manualAddressEdit().isEnabled());
    EXPECT_EQ(again.manualAddressEdit().text(), "10.0.0.9");
    // Unticked and saved, the address goes.
    again.forceManualAddress().setChecked(false);
    // setChecked emits toggled but not clicked, so the test calls the update itself instead of
    // counting on a signal.
    again.updateManualAddress();
    again.save();
    EXPECT_EQ(context.settings.getManualDeviceAddress(), "");
}

TEST_F(MusicSettingsTest, FoldersAreKeptOncePerExactPathAndLibrariesByTheirValue) {
    FakeMusicScreenContext context;
    const std::string upper = folder("Albums");
    const std::string lower = folder("albums");
    const std::string extra = folder("extra");
    const std::string library = "shell:MusicLibrary";
    // One list covers several cases: a library between folders, two names differing only in case,
    // a path that does not exist, and a repeat of the first entry. The dialog reduces the five to
    // three and puts folders before libraries.
    context.settings.setMusicFolders({upper, library, lower, testsupport::rootPath("gone"), upper});
    RecordingSettingsListener listener;
    context.settings.addListener(&listener);

    // Of these four picks only the second adds a row. The first folder and the library are already
    // listed, and the last value is no known library.
    std::vector<MVMusicSettingsController::PickedFolder> picks = {
        {upper, ""}, {extra, ""}, {"", library}, {"", "::{not-a-library}"}};
    size_t next = 0;
    MVMusicSettingsController dialog(
        &context, nullptr, [&](QWidget*) -> std::optional<MVMusicSettingsController::PickedFolder> {
            // With the picks used up, the callback answers as if the user had cancelled the
            // chooser.
            if (next == picks.size())
                return std::nullopt;
            return picks[next++];
        });
    // Both letter cases are folders of their own here; the missing folder is
    // not shown, the library goes by its name.
    EXPECT_EQ(dialog.listedFolders(), (std::vector<std::string>{upper, lower, "Music"}));

    // The loop runs once more than there are picks: the fifth call gets no folder and must leave
    // the list alone.
    for (size_t i = 0; i <= picks.size(); ++i)
        dialog.addFolder();
    EXPECT_EQ(dialog.listedFolders(), (std::vector<std::string>{upper, lower, extra, "Music"}));

    // Row 1 is the lower-case folder. The second removal comes after the selection was cleared, so
    // it has nothing to remove.
    dialog.folderList().setCurrentRow(1);
    dialog.removeFolder();
    dialog.folderList().clearSelection();
    dialog.removeFolder();
    EXPECT_EQ(dialog.listedFolders(), (std::vector<std::string>{upper, extra, "Music"}));

    dialog.normalizeVolume().setChecked(true);
    dialog.save();
    // The library is stored by its value, not by the name "Music" shown in the list, and the
    // missing folder is gone from the settings after the save.
    const std::vector<std::string> stored{upper, extra, library};
    EXPECT_EQ(context.settings.musicFolders(), stored);
    // Several edits were made, yet the save sends one notice for the folders and one for the
    // volume setting.
    EXPECT_EQ(listener.foldersChanged, 1);
    EXPECT_EQ(listener.settingsChanged, 1);
    context.settings.removeListener(&listener);

    // What was saved is what a new start reads.
    MVMusicSettings restarted;
    EXPECT_EQ(restarted.musicFolders(), stored);
    uint32_t useReplayGain = 0;
    EXPECT_TRUE(restarted.readDword("UseReplayGain", useReplayGain));
    EXPECT_EQ(useReplayGain, 1u);
    MVMusicSettingsController reopened(&context);
    EXPECT_TRUE(reopened.normalizeVolume().isChecked());
}

TEST_F(MusicSettingsTest, CancelKeepsTheSettings) {
    FakeMusicScreenContext context;
    const std::string first = folder("first");
    context.settings.setMusicFolders({first});
    // The second folder exists and would be accepted, so cancelling is the only thing that keeps
    // it out of the settings.
    const std::string second = folder("second");
    MVMusicSettingsController dialog(&context, nullptr, [&](QWidget*) {
        return std::optional<MVMusicSettingsController::PickedFolder>({second, ""});
    });
    const int result = dialogtest::runModal(dialog, [&dialog] {
        QTest::mouseClick(&dialog.addButton(), Qt::LeftButton);
        dialog.normalizeVolume().setChecked(true);
        QTest::mouseClick(&dialog.cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(context.settings.musicFolders(), std::vector<std::string>{first});
    uint32_t useReplayGain = 0;
    // The read must fail, which shows that the value was not written at all, not even as 0.
    EXPECT_FALSE(context.settings.readDword("UseReplayGain", useReplayGain));
    EXPECT_EQ(context.deviceUpdates, 0);
}

}  // namespace
