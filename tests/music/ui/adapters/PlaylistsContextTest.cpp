/*
 * Exercises the two adapters that carry news from the music context to the playlists page and to
 * the tracks screen. The fixture signs in, builds an adapter on the context and attaches a
 * recording listener. News then comes either through the context's own selection and error
 * controllers, or from direct calls to the adapter's callbacks with objects the context does not
 * own. What the listener wrote down shows which of these got through. The last test puts a real
 * page on the adapter and follows a selection and a button click through it.
 */
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicErrorsController.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/ui/adapters/MVMusicContextPlaylistsManagers.h"
#include "music/ui/adapters/MVMusicContextScreens.h"
#include "music/ui/adapters/MVMusicContextTracksManagers.h"
#include "music/ui/base/MVPlaylistAnalytics.h"
#include "music/ui/playlists/MVPlaylistsViewController.h"
#include "music/ui/settings/MVMusicSettingsController.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/ContextScreensTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Writes down the news of the playlists page's or the tracks screen's
// managers as one line each.
class RecordingListener : public MVPlaylistsViewManagers::Listener, public MVTracksScreenManagers::Listener {
public:
    void refreshStarted() override { add("refresh started"); }
    void refreshFinished() override { add("refresh finished"); }
    // The source is appended as a number, so the user's choice of pl-1 reads "selection pl-1 1".
    // The tracks screen's overload below has no source and writes just "selection pl-1".
    void selectionChanged(const std::string& identity, MVPlaylistSelectionSource source) override {
        add("selection " + identity + " " + std::to_string(source));
    }
    void selectionChanged(const std::string& identity) override { add("selection " + identity); }
    void currentErrorChanged() override { add("error"); }
    void operationFinished(const Music::SyncServiceOperation&) override { add("operation"); }

    // Returns a copy made under the lock, so a test can search it while further news is being
    // added.
    std::vector<std::string> news() {
        std::lock_guard<std::mutex> lock(mutex_);
        return news_;
    }
    bool heard(const std::string& line) {
        const std::vector<std::string> all = news();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        news_.push_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> news_;
};

// The playlists page's managers on the program's music context, signed in
// at the stand-in web API.
class PlaylistsContextTest : public musictest::ContextScreensTest {
protected:
    // gtest constructs the fixture before it calls SetUp(), so this choice is in place when the
    // base class's SetUp() runs.
    PlaylistsContextTest() { setup_.watch = musictest::ContextSetup::Watch::None; }

    void SetUp() override {
        ContextScreensTest::SetUp();
        // A skip or fatal failure in the base class merely returns from its own function. Without
        // this check the next line would go on to use context_ and screens_ regardless.
        if (IsSkipped() || HasFatalFailure())
            return;
        managers_ = std::make_unique<MVMusicContextPlaylistsManagers>(*context_, *screens_);
    }

    void TearDown() override {
        // The adapter was built on *context_ and *screens_, so it goes before the base class takes
        // those down.
        managers_.reset();
        // gtest calls TearDown() after a skipped or failed SetUp() too, so the context may not
        // exist here.
        if (context_)
            context_->loginManager()->logout(false);
        ContextScreensTest::TearDown();
    }

    std::unique_ptr<MVMusicContextPlaylistsManagers> managers_;
};

TEST_F(PlaylistsContextTest, PassesOnTheNewsOfTheContextsOwnManagersOnly) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_EQ("ABC12", managers_->userId());
    EXPECT_EQ("W1", managers_->watchName());
    EXPECT_EQ(context_->localPlaylistsManager()->internalPlaylistsManager(), managers_->internalPlaylistsManager());

    RecordingListener listener;
    managers_->addListener(&listener);
    managers_->refresh();
    // The refresh may end after refresh() has returned, hence the wait. Once the finish is heard,
    // the start must be in the list as well.
    ASSERT_TRUE(testsupport::waitFor([&] { return listener.heard("refresh finished"); }));
    EXPECT_TRUE(listener.heard("refresh started"));
    EXPECT_FALSE(managers_->isRefreshing());

    context_->playlistsSelection()->select("pl-1", MVPlaylistSelectionSourceUser);
    context_->errorsController()->setCurrentError(3);
    // A second selection and a second error controller that the context knows nothing of. Passing
    // them as the sender below tests that the adapter compares the sender and not just the kind of
    // news.
    MVPlaylistsSelection foreignSelection(&MVMusicSettings::instance());
    MVMusicErrorsController foreignErrors;
    managers_->selectionChanged(&foreignSelection, "pl-2", MVPlaylistSelectionSourceUser,
                                MVPlaylistSelectionStateNone, MVPlaylistSelectionStateSelected);
    managers_->currentErrorChanged(&foreignErrors);
    // The listener leaves before the error goes back to 0. That last change must therefore add no
    // second "error" line.
    managers_->removeListener(&listener);
    context_->errorsController()->setCurrentError(0);

    const std::vector<std::string> news = listener.news();
    // The refresh lines are in the list too, so single lines are counted here instead of comparing
    // the whole list.
    EXPECT_EQ(1, std::count(news.begin(), news.end(), "selection pl-1 1"));
    EXPECT_EQ(0, std::count(news.begin(), news.end(), "selection pl-2 1"));
    EXPECT_EQ(1, std::count(news.begin(), news.end(), "error")) << "nothing foreign, nothing after leaving";
}

TEST_F(PlaylistsContextTest, TheTracksScreensManagersPassOnTheNewsOfTheContextsOwnManagersOnly) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    MVMusicContextTracksManagers tracks(*context_, *screens_);
    EXPECT_EQ("ABC12", tracks.userId());
    EXPECT_EQ(context_->localPlaylistsManager()->internalPlaylistsManager(), tracks.internalPlaylistsManager());

    RecordingListener listener;
    tracks.addListener(&listener);
    context_->playlistsSelection()->select("pl-1", MVPlaylistSelectionSourceUser);
    context_->errorsController()->setCurrentError(3);
    MVPlaylistsSelection foreignSelection(&MVMusicSettings::instance());
    MVMusicErrorsController foreignErrors;
    tracks.selectionChanged(&foreignSelection, "pl-2", MVPlaylistSelectionSourceUser, MVPlaylistSelectionStateNone,
                            MVPlaylistSelectionStateSelected);
    tracks.currentErrorChanged(&foreignErrors);
    // The sender is the context's own sync manager, but there is no operation to report, so no
    // "operation" line may follow.
    tracks.operationFinished(context_->syncManager().get(), nullptr);
    tracks.removeListener(&listener);
    context_->errorsController()->setCurrentError(0);

    EXPECT_EQ((std::vector<std::string>{"selection pl-1", "error"}), listener.news())
        << "nothing foreign, no operation without one, nothing after leaving";
}

TEST_F(PlaylistsContextTest, ThePageHearsTheContextAndOpensTheMusicSettings) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    MVMusicSettings settings;
    Analytics channel;
    MVPlaylistAnalytics analytics(channel);
    MVPlaylistsViewController page(*clock_, *managers_, context_->artworksProvider().get(), settings, analytics);
    // indexOf() gives -1 when the text is missing, so the hint must contain the watch's name, W1.
    EXPECT_NE(-1, page.table().hintTooltip().secondaryText(MVPlaylistsTable::HintTool).indexOf("W1"));

    // The user's own choice on the context's selection dismisses the hint.
    context_->playlistsSelection()->select("pl-1", MVPlaylistSelectionSourceUser);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.playlistsHintShown.load(); }, 60000));

    QWidget* dialogParent = nullptr;
    // Takes the place of running the dialog: it notes the dialog's type and parent and returns at
    // once, so the click below does not block on a modal loop.
    managers_->runModal = [&](QDialog& dialog) {
        EXPECT_TRUE(dynamic_cast<MVMusicSettingsController*>(&dialog));
        dialogParent = dialog.parentWidget();
        return int(QDialog::Rejected);
    };
    page.noPlaylistsView().addFolderButton().click();
    EXPECT_EQ(&page, dialogParent);
}

}  // namespace
