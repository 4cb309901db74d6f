/*
 * Drives the onboarding screen through its search, scan and finish, with a finder whose answer the
 * test sets and a fake context that holds the playlists manager. The finder's answer reaches the
 * screen as iTunesLibraryFound, 0 or 1, and a call of onPollTimer then moves the screen on: to
 * another search, or to the scan. How the user or the scan ends the flow arrives at the recording
 * delegate as a result code. The last test checks the layout arithmetic alone, without a window.
 */
#include "music/ui/onboarding/MVMusicOnboardingViewController.h"
#include "tests/music/ui/FakeMusicScreenContext.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <atomic>
#include <mutex>

namespace {

using screentest::FakeMusicScreenContext;

// A library finder the test answers for, counting its calls.
struct ScriptedFinder {
    // Guards the answer, which the test may change while a search is reading it. The counter is
    // atomic so that it can be polled without the lock.
    std::mutex lock;
    std::string answer;
    std::atomic<int> calls{0};

    // The returned function keeps a pointer to this object, so the finder must outlive the screen;
    // the tests declare it first. The call is counted before the answer is read, so a raised count
    // means a search has begun, not that it has been answered.
    MVMusicOnboardingViewController::LibraryFinder function() {
        return [this] {
            ++calls;
            std::lock_guard<std::mutex> guard(lock);
            return answer;
        };
    }
    void set(const std::string& path) {
        std::lock_guard<std::mutex> guard(lock);
        answer = path;
    }
};

// Takes both the result and the back notices, so a test can show that one came without the other.
// Results are kept in order with repeats, which is how finishing twice would show.
struct RecordingDelegate : MVMusicOnboardingViewControllerDelegate, MVViewControllerWithNavigationDelegate {
    void onboardingFinished(MVMusicOnboardingViewController*, int result) override { results.push_back(result); }
    void navigationBackRequested(MVViewControllerWithNavigation*) override { ++backs; }
    std::vector<int> results;
    int backs = 0;
};

class OnboardingTest : public ::testing::Test {
protected:
    void SetUp() override { dialogtest::ensureApplication(); }

    // Waits for the search in flight to be answered on the UI thread.
    static bool searchAnswered(MVMusicOnboardingViewController& screen, int expected) {
        // Waiting runs the event loop, without which an answer posted to this thread would not
        // arrive. It gives up with false after 20 seconds.
        return QTest::qWaitFor([&] { return screen.iTunesLibraryFound() == expected; }, 20000);
    }
};

TEST_F(OnboardingTest, SearchesUntilTheLibraryIsFoundThenScansAndFinishesOnce) {
    FakeMusicScreenContext context;
    ScriptedFinder finder;
    RecordingDelegate delegate;
    MVMusicOnboardingViewController screen(&context, finder.function());
    screen.setDelegate(&delegate);
    screen.resize(650, 413);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));

    EXPECT_EQ(screen.headerText().text(), "Welcome to Music");
    EXPECT_EQ(screen.bodyText().text(), "We're searching your computer's Music folder for playlists.");
    EXPECT_TRUE(screen.spinner().isVisible());
    EXPECT_FALSE(screen.getHelpButton().isVisible());
    dialogtest::saveScreenshot(screen, "OnboardingSearching");

    ASSERT_TRUE(searchAnswered(screen, 0));
    EXPECT_TRUE(screen.pollTimerRunning());
    // The timer's handler is called directly, so the text changes now and not at the next timeout.
    screen.onPollTimer();
    EXPECT_EQ(screen.headerText().text(), "Do You Use iTunes?");
    EXPECT_TRUE(screen.bodyText().text().startsWith("In Preferences under the iTunes menu"));
    EXPECT_FALSE(screen.spinner().isVisible());
    EXPECT_FALSE(screen.getHelpButton().isVisible());
    dialogtest::saveScreenshot(screen, "OnboardingNoLibrary");
    // Not found: the timer searches again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finder.calls == 2; }, 20000));

    // The second search answered, the next one finds the library.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.pollTimerRunning(); }, 20000));
    // The answer is changed before the handler runs, so the search it starts already sees the
    // path.
    finder.set(testsupport::rootPath("iTunes/iTunes Music Library.xml"));
    screen.onPollTimer();
    ASSERT_TRUE(searchAnswered(screen, 1));
    // Finding the library is not yet an ending: the next poll starts the scan, and only the scan's
    // end reports a result.
    EXPECT_TRUE(delegate.results.empty());
    screen.onPollTimer();
    EXPECT_TRUE(screen.scanStarted());

    MVLocalPlaylistsManager& manager = context.localPlaylistsManager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.results.empty() && !manager.isScanning(); }, 20000));
    // Delivers notices still queued after the first result, so that a second finish would be in
    // the list before it is compared.
    QCoreApplication::processEvents();
    // However the scan's end is heard, the screen finishes once.
    EXPECT_EQ(delegate.results, std::vector<int>{MVMusicOnboardingViewController::ScanPassedSearch});
    // After the finish, skipping must add nothing: the count stays at 1.
    screen.onSkip();
    EXPECT_EQ(delegate.results.size(), 1u);
}

TEST_F(OnboardingTest, SkipSaysWhetherTheScanHadStarted) {
    FakeMusicScreenContext context;
    ScriptedFinder finder;
    RecordingDelegate delegate;
    {
        // The finder has no path to give here, so no scan can have started when the button is
        // clicked. The block ends this screen before the next one uses the same finder.
        MVMusicOnboardingViewController screen(&context, finder.function());
        screen.setDelegate(&delegate);
        QTest::mouseClick(&screen.skipButton(), Qt::LeftButton);
    }
    finder.set(testsupport::rootPath("iTunes Library.xml"));
    {
        MVMusicOnboardingViewController screen(&context, finder.function());
        ASSERT_TRUE(searchAnswered(screen, 1));
        // Without a delegate the scan's end finishes nothing yet.
        screen.onPollTimer();
        ASSERT_TRUE(screen.scanStarted());
        screen.setDelegate(&delegate);
        // Follows setDelegate with no event processing between, so the scan's end cannot be
        // delivered first and the code must be SkippedAfterScan.
        screen.onSkip();
    }
    EXPECT_EQ(delegate.results, (std::vector<int>{MVMusicOnboardingViewController::SkippedBeforeScan,
                                                  MVMusicOnboardingViewController::SkippedAfterScan}));
}

TEST_F(OnboardingTest, BackCancelsTheScanAndLeaves) {
    FakeMusicScreenContext context;
    ScriptedFinder finder;
    RecordingDelegate delegate;
    MVMusicOnboardingViewController screen(&context, finder.function());
    screen.navigationDelegate = &delegate;
    screen.setDelegate(&delegate);
    // The scan is started on the manager and not by the screen, so going back has to stop a scan
    // the screen did not begin. The check after the click does not wait, so the cancel must take
    // effect at once.
    context.localPlaylistsManager().scan();
    QTest::mouseClick(&screen.backButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.backs, 1);
    EXPECT_FALSE(context.localPlaylistsManager().isScanning());
    EXPECT_TRUE(delegate.results.empty());
    EXPECT_FALSE(context.settings.onboardingFlowShown);
}

TEST_F(OnboardingTest, LayoutFollowsTheWindowSize) {
    // Items are centred on 650 / 2 = 325. The body text is 447 wide, and half of that, 223.5, is
    // cut to 223, which puts its left edge at 102.
    const auto layout = MVMusicOnboardingViewController::layout(650, 413, 1.0);
    EXPECT_EQ(layout.back, QRect(15, 6, 78, 33));
    EXPECT_EQ(layout.headerPicture, QRect(325 - 38, 37, 76, 72));
    EXPECT_EQ(layout.headerText, QRect(0, 124, 650, 34));
    EXPECT_EQ(layout.bodyText, QRect(325 - 223, 169, 447, 82));
    EXPECT_EQ(layout.getHelp, QRect(325 - 223, 260, 447, 72));
    EXPECT_EQ(layout.skip, QRect(325 - 37, 351, 74, 20));
    EXPECT_EQ(layout.spinner, QRect(325 - 16, 280, 32, 29));
    // Scaled positions are cut, not rounded up: 15 * 1.5 = 22.5 gives 22, and 6 * 1.5 gives 9.
    const auto scaled = MVMusicOnboardingViewController::layout(975, 620, 1.5);
    EXPECT_EQ(scaled.back.topLeft(), QPoint(22, 9));
}

}  // namespace
