/*
 * Walks the music flow over a real context, from the search page through a typed address and a
 * skipped onboarding to the main page, then signs out and expects the flow to end. The fixture
 * owns the host widget and the flow, and a small delegate collects the results the flow reports.
 * Page changes after the start arrive through the Qt event loop, so the test waits for them while
 * events are processed.
 */
#include "music/context/MVMusicContext.h"
#include "music/ui/adapters/MVMusicContextScreens.h"
#include "music/ui/flow/MVMusicFlowController.h"
#include "music/ui/flow/MVMusicFlowPageInitialConnection.h"
#include "music/ui/flow/MVMusicFlowPageMain.h"
#include "music/ui/flow/MVMusicFlowPageOnboarding.h"
#include "music/ui/onboarding/MVMusicInitialConnectionViewController.h"
#include "music/ui/onboarding/MVMusicOnboardingViewController.h"
#include "music/ui/settings/MVMusicPopoverSettings.h"
#include "music/ui/settings/MVMusicSettingsController.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/ContextScreensTest.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>

namespace {

struct ContextFlowShell : MVMusicFlowControllerDelegate {
    void flowControllerDidFinish(MVMusicFlowController*, int result) override { results.push_back(result); }
    // A list rather than a single value, so that a flow finishing twice would fail the comparison
    // at the end.
    std::vector<int> results;
};

// The flow on the program's music context, against the stand-in web API and
// the stand-in watch behind stunnel, whose address the user types.
class MusicFlowContextTest : public musictest::ContextScreensTest {
protected:
    // Chosen in the constructor because GoogleTest runs that before SetUp().
    MusicFlowContextTest() { setup_.watch = musictest::ContextSetup::Watch::Started; }

    void SetUp() override {
        ContextScreensTest::SetUp();
        // A skip or a fatal failure in the base SetUp() ends only that function, so it has to be
        // looked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        host_ = std::make_unique<QWidget>();
        host_->resize(650, 413);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    }

    void TearDown() override {
        // The flow goes before the host widget it was given as a bare pointer, and both go before
        // the base class takes down its part.
        flow_.reset();
        host_.reset();
        ContextScreensTest::TearDown();
    }

    template <class Page>
    bool waitForPage() {
        // Polls for up to 60 seconds. A null page or one of another type fails the cast and just
        // means waiting on.
        return QTest::qWaitFor([&] { return dynamic_cast<Page*>(flow_->currentPage()) != nullptr; }, 60000);
    }

    std::unique_ptr<QWidget> host_;
    std::shared_ptr<MVMusicFlowController> flow_;
    ContextFlowShell shell_;
};

TEST_F(MusicFlowContextTest, FromTheSearchThroughOnboardingToTheMusicWindowAndOutOnSignOut) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // An address typed in an earlier flow is forgotten as the flow starts.
    MVMusicSettings::instance().setManualDeviceAddress("192.0.2.1");
    flow_ = MVMusicFlowController::create(screens_.get(), host_.get(), [](MVMusicScreenContext*) {
        return std::make_unique<MVViewControllerWithNavigation>();
    });
    flow_->start(&shell_);
    // Checked without a wait: start() itself has to bring up the search page.
    ASSERT_TRUE(dynamic_cast<MVMusicFlowPageInitialConnection*>(flow_->currentPage()));
    EXPECT_EQ(MVMusicSettings::instance().getManualDeviceAddress(), "");

    // The web API's address of the watch is not where the stand-in listens:
    // the user types the tunnel's in the settings.
    auto* search = static_cast<MVMusicInitialConnectionViewController*>(flow_->currentPage()->viewController());
    // Answers at once as if the user had picked the advanced settings. This and runModal must be
    // in place before onSettingsClicked(), so that no real menu or dialog waits for input.
    search->showPopover = [](MVMusicPopoverSettings&, QWidget*, const QPoint&) {
        return int(MVMusicPopoverSettings::AdvancedSettings);
    };
    std::string caption;
    search->runModal = [&](QDialog& dialog) {
        auto& settings = static_cast<MVMusicSettingsController&>(dialog);
        // Kept for a check after the click, which also fails if the dialog was never opened, as
        // the caption is then still empty.
        caption = settings.forceManualAddress().text().toStdString();
        EXPECT_EQ(settings.manualAddressEdit().text(), "127.0.0.1");
        settings.forceManualAddress().click();
        settings.manualAddressEdit().setText(QString::fromStdString(tunnel_->baseUrl()));
        // The dialog never runs its own loop here, so the test saves by hand before reporting it
        // as accepted.
        settings.save();
        return int(QDialog::Accepted);
    };
    search->onSettingsClicked();
    EXPECT_EQ(caption, "Force manual IP address for W1");

    ASSERT_TRUE(waitForPage<MVMusicFlowPageOnboarding>());
    EXPECT_EQ(context_->deviceManager()->connectionState(), MVMusicScreenContext::Connected);
    auto* onboarding = static_cast<MVMusicOnboardingViewController*>(flow_->currentPage()->viewController());
    QTest::mouseClick(&onboarding->skipButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForPage<MVMusicFlowPageMain>());
    uint32_t shown = 0;
    EXPECT_TRUE(MVMusicSettings::instance().readDword("IsOnboardingFlowShown", shown));
    EXPECT_EQ(shown, 1u);

    // QPointer turns null once its widget is destroyed. Taken before the logout, it later shows
    // that the main screen was deleted and not merely hidden.
    QPointer<QWidget> mainScreen = flow_->currentPage()->viewController();
    context_->loginManager()->logout(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell_.results.empty(); }, 60000));
    EXPECT_EQ(shell_.results, std::vector<int>{MVMusicFlowResultLoggedOut});
    EXPECT_TRUE(mainScreen.isNull());
    EXPECT_FALSE(context_->deviceManager()->device());
    // Stands last so that the lines logged during connection and sign-out are covered too.
    EXPECT_TRUE(logLinesWith(WatchKey).empty());
}

}  // namespace
