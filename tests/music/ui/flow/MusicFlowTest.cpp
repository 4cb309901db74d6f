/*
 * Walks the music flow controller through its pages on a fake screen context: the search for the
 * watch, onboarding and the music window. start() picks the first page from the connection state
 * and the onboarding flag; clicks, connection changes and logout then move the flow on or end it,
 * and the shell records the result. Such changes may be handled after the call that caused them,
 * so the tests run the event loop until the expected page or result is there.
 */
#include "music/ui/flow/MVMusicFlowController.h"
#include "music/ui/flow/MVMusicFlowPageInitialConnection.h"
#include "music/ui/flow/MVMusicFlowPageMain.h"
#include "music/ui/flow/MVMusicFlowPageOnboarding.h"
#include "music/ui/onboarding/MVMusicInitialConnectionViewController.h"
#include "music/ui/onboarding/MVMusicOnboardingViewController.h"
#include "tests/music/ui/FakeMusicScreenContext.h"
#include "tests/support/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>

#include <thread>

namespace {

using screentest::FakeMusicScreenContext;
using Event = FakeMusicScreenContext::Event;

// Stands in for the music window.
class MainScreen : public MVViewControllerWithNavigation {
public:
    void relayoutOverlays() override { ++relayouts; }
    int relayouts = 0;
};

// Keeps the results in order of arrival, so a test can tell a second finish from the first.
struct RecordingShell : MVMusicFlowControllerDelegate {
    void flowControllerDidFinish(MVMusicFlowController*, int result) override { results.push_back(result); }
    std::vector<int> results;
};

class MusicFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made.
        dialogtest::ensureApplication();
        hostWindow = std::make_unique<QWidget>();
        hostWindow->resize(650, 413);
        // A child widget counts as visible only while its window is shown, so the host is shown
        // before any page is put into it.
        hostWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(hostWindow.get()));
    }

    std::shared_ptr<MVMusicFlowController> makeFlow() {
        // Called by the flow when it needs the music window. Ownership leaves with the returned
        // pointer; lastMain merely observes, and is good only as long as the flow keeps that
        // screen.
        return MVMusicFlowController::create(&context, hostWindow.get(), [this](MVMusicScreenContext*) {
            ++mainScreens;
            auto screen = std::make_unique<MainScreen>();
            lastMain = screen.get();
            return screen;
        });
    }

    template <class Page>
    static bool shows(const std::shared_ptr<MVMusicFlowController>& flow) {
        // A null current page casts to null, so this is false when no page is shown.
        return dynamic_cast<Page*>(flow->currentPage()) != nullptr;
    }

    template <class Page>
    bool waitFor(const std::shared_ptr<MVMusicFlowController>& flow) {
        // Runs the event loop while it waits, which lets queued page changes take place; gives up
        // after 20 seconds.
        return QTest::qWaitFor([&] { return shows<Page>(flow); }, 20000);
    }

    // Members go in reverse order, so the context outlives the host window and any child widgets
    // still in it. The flow is a local of each test and goes before all of them, which matters
    // because it still calls the shell as it is destroyed.
    FakeMusicScreenContext context;
    std::unique_ptr<QWidget> hostWindow;
    RecordingShell shell;
    int mainScreens = 0;
    MainScreen* lastMain = nullptr;
};

TEST_F(MusicFlowTest, StartForgetsTheManualAddressAndGoesStraightToTheMusicWindow) {
    context.state = MVMusicScreenContext::Connected;
    context.settings.onboardingFlowShown = true;
    // A manual address, a key and TLS switched off are set beforehand, so the checks after start()
    // show that it really resets them.
    context.settings.setManualDeviceAddress("10.1.1.1");
    context.settings.setManualDeviceKey("00ff");
    context.settings.useTls = false;

    std::shared_ptr<MVMusicFlowController> flow = makeFlow();
    flow->start(&shell);
    EXPECT_EQ(context.settings.getManualDeviceAddress(), "");
    EXPECT_EQ(context.settings.getManualDeviceKey(), "");
    EXPECT_TRUE(context.settings.useTls);
    EXPECT_EQ(context.deviceUpdates, 1);
    EXPECT_EQ(context.loginListenerCount(), 1u);
    // Connected, with onboarding already shown, leads straight to the music window. This is
    // checked without running the event loop, so the page must be there when start() returns.
    ASSERT_TRUE(shows<MVMusicFlowPageMain>(flow));
    MVViewControllerWithNavigation* screen = flow->currentPage()->viewController();
    EXPECT_EQ(screen->parentWidget(), hostWindow.get());
    EXPECT_EQ(screen->geometry(), hostWindow->rect());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(context.eventsSoFar(),
              (std::vector<Event>{{"Playlist List Container", "Viewed", "Playlist List View"}}));

    flow->relayoutPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastMain->relayouts == 1; }, 20000));

    // Two completions of the page before the first is handled: the second
    // names a page that is gone by then.
    flow->pageDidComplete(flow->currentPage(), 0);
    flow->pageDidComplete(flow->currentPage(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainScreens == 2; }, 20000));
    // Gives the second completion its chance to be handled. Without this a third screen could be
    // made unnoticed after the wait has ended at two.
    QCoreApplication::processEvents();
    EXPECT_EQ(mainScreens, 2);

    flow->finish(MVMusicFlowResultBack);
    EXPECT_EQ(flow->currentPage(), nullptr);
    EXPECT_EQ(context.loginListenerCount(), 0u);
    // Nothing shown: nothing to lay out.
    flow->relayoutPage();
    flow.reset();
    // The controller finishes again as it goes, and says so.
    EXPECT_EQ(shell.results, (std::vector<int>{0, 0}));
}

TEST_F(MusicFlowTest, GoesFromTheSearchThroughOnboardingToTheMusicWindowAndEndsOnLogout) {
    std::shared_ptr<MVMusicFlowController> flow = makeFlow();
    flow->start(&shell);
    ASSERT_TRUE(shows<MVMusicFlowPageInitialConnection>(flow));
    // A QPointer turns null when its widget is destroyed, which is how the test later sees that
    // the search screen is really gone.
    QPointer<QWidget> searchScreen = flow->currentPage()->viewController();
    dialogtest::saveScreenshot(*hostWindow, "FlowInitialConnection");

    // The watch connects, as a device thread reports it.
    std::thread device([this] {
        context.changeConnection(MVMusicScreenContext::Connecting);
        context.changeConnection(MVMusicScreenContext::Connected);
    });
    // join() blocks the GUI thread until both reports are made, so neither may wait for that
    // thread. The page change itself follows in the wait below.
    device.join();
    ASSERT_TRUE(waitFor<MVMusicFlowPageOnboarding>(flow));
    EXPECT_TRUE(searchScreen.isNull());
    // The search screen stopped listening when it went.
    EXPECT_EQ(context.connectionListenerCount(), 0u);
    EXPECT_EQ(context.autoConnection->stops, 1);
    dialogtest::saveScreenshot(*hostWindow, "FlowOnboarding");

    // The cast is unchecked; it holds because the page's kind was asserted just before.
    auto* onboarding = static_cast<MVMusicOnboardingViewController*>(flow->currentPage()->viewController());
    QTest::mouseClick(&onboarding->skipButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor<MVMusicFlowPageMain>(flow));
    EXPECT_TRUE(context.settings.onboardingFlowShown);
    uint32_t shown = 0;
    // Read through a new settings object, so the flag must have been stored and not merely set in
    // the context's copy. shown starts at 0, so the 1 comes from this read.
    EXPECT_TRUE(MVMusicSettings().readDword("IsOnboardingFlowShown", shown));
    EXPECT_EQ(shown, 1u);

    QPointer<QWidget> mainScreen = flow->currentPage()->viewController();
    context.logout(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.results.empty(); }, 20000));
    EXPECT_EQ(shell.results, std::vector<int>{MVMusicFlowResultLoggedOut});
    EXPECT_TRUE(mainScreen.isNull());
    EXPECT_EQ(flow->currentPage(), nullptr);

    const Event connecting{"", "Viewed", "Media Management Connecting"};
    const Event list{"Playlist List Container", "Viewed", "Playlist List View"};
    // The complete list, so the onboarding page must have added no event between these two.
    EXPECT_EQ(context.eventsSoFar(), (std::vector<Event>{connecting, list}));
}

TEST_F(MusicFlowTest, BackOnAnyScreenEndsTheFlowAndTheNextStartSkipsOnboarding) {
    context.state = MVMusicScreenContext::Connected;
    std::shared_ptr<MVMusicFlowController> flow = makeFlow();
    flow->start(&shell);
    ASSERT_TRUE(shows<MVMusicFlowPageOnboarding>(flow));
    auto* onboarding = static_cast<MVMusicOnboardingViewController*>(flow->currentPage()->viewController());
    QTest::mouseClick(&onboarding->backButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.results.empty(); }, 20000));
    EXPECT_EQ(shell.results, std::vector<int>{MVMusicFlowResultBack});
    // Going back is not the same as skipping: the flag stays unset, whereas the skip button in the
    // test above sets it.
    EXPECT_FALSE(context.settings.onboardingFlowShown);

    // The watch lost meanwhile: the search again, whatever the flag.
    context.state = MVMusicScreenContext::Disconnected;
    context.settings.onboardingFlowShown = true;
    // The same controller is started a second time after it has finished, with the same shell.
    flow->start(&shell);
    ASSERT_TRUE(shows<MVMusicFlowPageInitialConnection>(flow));
    auto* search = static_cast<MVMusicInitialConnectionViewController*>(flow->currentPage()->viewController());
    QTest::mouseClick(&search->backButton(), Qt::LeftButton);
    // The first result is still in the list, so the wait is for a second one and not for a list
    // that is no longer empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.results.size() == 2; }, 20000));
    EXPECT_EQ(shell.results.back(), MVMusicFlowResultBack);
}

}  // namespace
