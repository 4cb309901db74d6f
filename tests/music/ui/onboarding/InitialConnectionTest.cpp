/*
 * Tests the screen shown while a connection is being made: its layout as pure arithmetic, then the
 * controller against a fake context that records connection attempts, log-outs and reported
 * events. Constructing the controller starts the automatic connection, registers a listener and
 * starts the trouble timer; the tests then call handlers or click real buttons and read the
 * outcome from the fake. Dialogs and the settings menu go through replaceable functions, so a test
 * can answer them without user input.
 */
#include "music/ui/onboarding/MVMusicInitialConnectionLayout.h"
#include "music/ui/onboarding/MVMusicInitialConnectionViewController.h"
#include "music/ui/settings/MVMusicPopoverSettings.h"
#include "music/ui/settings/MVMusicSettingsController.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingScreenViewController.h"
#include "tests/music/ui/FakeMusicScreenContext.h"
#include "platform/ui/ScreenMetrics.h"
#include "tests/support/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <thread>

namespace {

using screentest::FakeMusicScreenContext;
using Event = FakeMusicScreenContext::Event;

struct BackRecorder : MVViewControllerWithNavigationDelegate {
    void navigationBackRequested(MVViewControllerWithNavigation*) override { ++backs; }
    int backs = 0;
};

class InitialConnectionTest : public ::testing::Test {
protected:
    // Qt widgets can't be built without an application object, so each test makes sure of one
    // first.
    void SetUp() override { dialogtest::ensureApplication(); }
};

// The expected values spell out their derivation for a 650 by 413 screen. The status text is
// centred and then moved 16 pixels right, 325 - 75 + 16 = 266, which makes room for the 16-pixel
// spinner ending 5 pixels before it.
TEST_F(InitialConnectionTest, LayoutTableAndLanguageSizes) {
    MVMusicInitialConnectionLayout::Input input;
    input.width = 650;
    input.height = 413;
    input.statusText = QSize(151, 18);
    input.troubleWidth = 210;
    input.noMusicTextHeight = 21;
    const MVMusicInitialConnectionLayout at96 = MVMusicInitialConnectionLayout::compute(input);
    EXPECT_EQ(at96.back, QRect(15, 6, 78, 33));
    EXPECT_EQ(at96.settings, QRect(650 - 20 - 15, 12, 20, 20));
    EXPECT_EQ(at96.status, QRect(325 - 75 + 16, 18, 151, 18));
    EXPECT_EQ(at96.spinner, QRect(266 - 16 - 5, 25 - 7, 16, 14));
    EXPECT_EQ(at96.gettingStarted, QRect(40, 103, 260, 32));
    EXPECT_EQ(at96.initiateTransfer, QRect(40, 144, 260, 32));
    EXPECT_EQ(at96.instructions, QRect(40, 177, 247, 66));
    EXPECT_EQ(at96.trouble, QRect(33, 177 + 66 + 20, 210, 31));
    // The picture takes the right half and is centred vertically, (413 - 296) / 2 = 58. The labels
    // over it are centred on its middle at 325 + 162 and sit 80, 105 and 185 pixels below its top.
    EXPECT_EQ(at96.picture, QRect(325, (413 - 296) / 2, 325, 296));
    EXPECT_EQ(at96.noMusic, QRect(325 + 162 - 69, 58 + 80, 139, 21));
    EXPECT_EQ(at96.useApp, QRect(325 + 162 - 61, 58 + 105, 123, 88));
    EXPECT_EQ(at96.transferMusic, QRect(325 + 162 - 56, 58 + 185, 113, 20));

    // The input is reused, so the screen and text sizes stay the same while offsets are scaled: 15
    // * 1.5 = 22.5 is cut to 22, and 6 * 1.5 gives 9.
    input.language = 1031;
    input.scale = 1.5;
    input.hasPicture = false;
    const MVMusicInitialConnectionLayout german = MVMusicInitialConnectionLayout::compute(input);
    // German: 10 pixels from the edge whatever the DPI.
    EXPECT_EQ(german.trouble.x(), 10);
    EXPECT_EQ(german.back.topLeft(), QPoint(22, 9));
    // Without the picture the labels over it stand at its origin.
    EXPECT_EQ(german.noMusic, QRect(0, 120, 0, 21));

    struct Case {
        uint16_t language;
        int large;
        int trouble;
    };
    // Both sizes depend on the language: the large font ranges from 13 to 17 here, and the trouble
    // button's is 11 for 1031 and 12 for the others.
    const Case cases[] = {{1033, 17, 12}, {1031, 15, 11}, {1036, 15, 12}, {1040, 15, 12}, {3082, 13, 12}, {1041, 17, 12}};
    for (const Case& c : cases) {
        EXPECT_EQ(MVMusicInitialConnectionLayout::largeFontSize(c.language), c.large) << c.language;
        EXPECT_EQ(MVMusicInitialConnectionLayout::troubleFontSize(c.language), c.trouble) << c.language;
    }
}

TEST_F(InitialConnectionTest, MonitorsTheWatchAndOffersTipsAfterThirtySeconds) {
    FakeMusicScreenContext context;
    MVMusicInitialConnectionViewController screen(&context, 1033);
    // The constructor alone has done everything checked here; the screen hasn't been shown yet.
    ASSERT_TRUE(context.autoConnection);
    EXPECT_EQ(context.autoConnectionInterval, 10000);
    EXPECT_EQ(context.autoConnection->starts, 1);
    EXPECT_EQ(context.autoConnection->connects, 1);
    EXPECT_EQ(context.connectionListenerCount(), 1u);
    EXPECT_TRUE(screen.troubleTimerRunning());

    screen.resize(650, 413);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_FALSE(screen.troubleButton().isVisible());
    dialogtest::saveScreenshot(screen, "InitialConnection");

    // Calling the handler directly replaces the real wait. It reveals the button and leaves the
    // timer stopped.
    screen.onTroubleTimer();
    EXPECT_TRUE(screen.troubleButton().isVisible());
    EXPECT_FALSE(screen.troubleTimerRunning());
    dialogtest::saveScreenshot(screen, "InitialConnectionTrouble");

    // The tips take the space below a 45-pixel header, 413 - 45 = 368, in place of the picture,
    // the instructions and the button. Status and spinner stay visible because the connection
    // attempt goes on behind the tips.
    QTest::mouseClick(&screen.troubleButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.pager());
    EXPECT_EQ(screen.pager()->currentPage(), screen.troubleshootingScreen(0));
    EXPECT_EQ(screen.pager()->geometry(), QRect(0, 45, 650, 368));
    EXPECT_FALSE(screen.troubleButton().isVisible());
    EXPECT_FALSE(screen.picture().isVisible());
    EXPECT_FALSE(screen.instructions().isVisible());
    EXPECT_TRUE(screen.statusLabel().isVisible());
    EXPECT_TRUE(screen.spinner().isVisible());
    EXPECT_EQ(screen.statusLabel().text(), QString::fromUtf8("Still trying to connect\u2026"));
    dialogtest::saveScreenshot(screen, "InitialConnectionTips");

    // This undoes the constructor's set-up. A stop count of exactly 1 also shows that opening the
    // tips did not stop the connection.
    screen.stopMonitoring();
    EXPECT_EQ(context.connectionListenerCount(), 0u);
    EXPECT_EQ(context.autoConnection->stops, 1);
    EXPECT_FALSE(context.autoConnection->running);
}

TEST_F(InitialConnectionTest, GermanAt144DpiKeepsTheTroubleButtonNearTheEdge) {
    // The override must be in place before the screen is built. The inner block destroys the
    // screen before the override goes back to 0, so it doesn't live through a change of scale.
    platform::ui::setScreenDpiOverride(144);
    {
        FakeMusicScreenContext context;
        MVMusicInitialConnectionViewController screen(&context, 1031);
        screen.resize(975, 620);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        screen.onTroubleTimer();
        EXPECT_EQ(screen.troubleButton().x(), 10);
        // The German size of 11 becomes 11 * 1.5 = 16.5, cut to 16.
        EXPECT_EQ(screen.troubleButton().font().pixelSize(), 16);
        EXPECT_EQ(screen.settingsButton().geometry(), QRect(975 - 31 - 22, 18, 31, 31));
        EXPECT_EQ(screen.picture().geometry(), QRect(487, (620 - 445) / 2, 487, 445));
        dialogtest::saveScreenshot(screen, "InitialConnectionGerman144");
    }
    platform::ui::setScreenDpiOverride(0);
}

TEST_F(InitialConnectionTest, ADisconnectRestartsTheStoppedAutomaticConnection) {
    FakeMusicScreenContext context;
    MVMusicInitialConnectionViewController screen(&context, 1033);
    // Stopping the connection by hand sets the scene. The constructor's start was the first, so a
    // restart brings the count to 2.
    std::shared_ptr<screentest::FakeAutoConnection> automatic = context.autoConnection;
    automatic->stop();

    // From a device thread, as the device manager reports it.
    std::thread device([&context] {
        context.changeConnection(MVMusicScreenContext::Connecting);
        context.changeConnection(MVMusicScreenContext::Disconnected, 1);
    });
    device.join();
    // The change was reported on another thread, so the restart isn't expected as soon as that
    // thread has ended. qWaitFor() runs this thread's event loop until the screen has reacted, for
    // at most 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return automatic->starts == 2; }, 20000));
    EXPECT_EQ(automatic->connects, 2);
    EXPECT_TRUE(automatic->running);

    // Running already: nothing more.
    context.changeConnection(MVMusicScreenContext::Disconnected, 0);
    // Pending events are handled before the check, so a restart waiting in the queue would be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(automatic->starts, 2);
}

TEST_F(InitialConnectionTest, BackAndTheGearMenu) {
    FakeMusicScreenContext context;
    MVMusicInitialConnectionViewController screen(&context, 1033);
    BackRecorder back;
    screen.navigationDelegate = &back;
    int dialogs = 0;
    // The dialog is built but not run, so its type can be checked without blocking the test.
    screen.runModal = [&dialogs](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<MVMusicSettingsController*>(&dialog), nullptr);
        ++dialogs;
        return 0;
    };
    std::vector<int> answers = {MVMusicPopoverSettings::AdvancedSettings, MVMusicPopoverSettings::UserInfo,
                                MVMusicPopoverSettings::LogOut};
    // The answers are used up from the front, one per click. There must be at least as many
    // answers as clicks, since front() on an empty vector is undefined.
    screen.showPopover = [&answers](MVMusicPopoverSettings&, QWidget*, const QPoint&) {
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    for (int i = 0; i < 3; ++i)
        screen.onSettingsClicked();
    // Three answers lead to one dialog, the one for Advanced Settings. Log Out reaches the context
    // instead, with true.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(context.logouts, std::vector<bool>{true});
    QTest::mouseClick(&screen.backButton(), Qt::LeftButton);
    EXPECT_EQ(back.backs, 1);

    // A click reports the tap first and then the chosen entry. UserInfo adds no event of its own,
    // hence the two taps in a row.
    const Event settingsTapped{"Settings", "Tapped", "Media Management Connecting"};
    EXPECT_EQ(context.eventsSoFar(), (std::vector<Event>{settingsTapped,
                                                         {"Advanced Settings", "Tapped", "Settings Menu"},
                                                         settingsTapped,
                                                         settingsTapped,
                                                         {"Log Out", "Tapped", "Settings Menu"},
                                                         {"Back Button", "Tapped", "Media Management Connecting"}}));
}

TEST_F(InitialConnectionTest, ADismissedMenuOnlyReportsTheTapAndTheMenu) {
    FakeMusicScreenContext context;
    MVMusicInitialConnectionViewController screen(&context, 1033);
    screen.runModal = [](QDialog&) {
        ADD_FAILURE() << "no dialog expected";
        return 0;
    };
    // The real menu keeps onSettingsClicked() from returning until it closes, so the key press has
    // to be queued beforehand. The zero timer fires once the menu's event loop runs, and Escape
    // closes the menu without a choice.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
    });
    screen.onSettingsClicked();
    EXPECT_TRUE(context.logouts.empty());
    // The Viewed event comes with the real menu; it is absent from the test above, where
    // showPopover is replaced.
    EXPECT_EQ(context.eventsSoFar(), (std::vector<Event>{{"Settings", "Tapped", "Media Management Connecting"},
                                                         {"", "Viewed", "Settings Menu"}}));
}

// Names and screens map both ways, with indices from 0, so "THIRDSCREEN" finds screen 2 and screen
// 3 is "fourthScreen". A miss gives null or an empty name, and a foreign pager counts as a miss
// even when the name or page would be valid in the screen's own.
TEST_F(InitialConnectionTest, PagesAreFoundByNameIgnoringCaseOnlyForItsOwnPager) {
    FakeMusicScreenContext context;
    MVMusicInitialConnectionViewController screen(&context, 1033);
    // The tips are opened first because the lookups below need the pager and its pages.
    screen.showTroubleshooting();
    MVPageViewController* pager = screen.pager();
    ASSERT_TRUE(pager);
    EXPECT_EQ(screen.pageForName(pager, "THIRDSCREEN"), screen.troubleshootingScreen(2));
    EXPECT_EQ(screen.pageForName(pager, "fifthScreen"), nullptr);
    EXPECT_EQ(screen.pageName(pager, screen.troubleshootingScreen(3)), "fourthScreen");
    EXPECT_EQ(screen.pageName(pager, &screen), "");
    MVPageViewController other(nullptr, {});
    EXPECT_EQ(screen.pageForName(&other, "firstScreen"), nullptr);
    EXPECT_EQ(screen.pageName(&other, screen.troubleshootingScreen(0)), "");
}

}  // namespace
