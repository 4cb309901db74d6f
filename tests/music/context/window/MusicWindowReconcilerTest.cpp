#include "music/context/window/MVMusicWindowReconciler.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVMusicContext.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/sync/devicedata/RefreshService.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/MusicContextTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using State = Music::MovaroMusicDevice::State;

namespace {

// What the reconciler asks of the window, as it asks it.
class RecordingWindow : public MVMusicWindowReconciler::Window {
public:
    bool post(unsigned code, uintptr_t wParam, intptr_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        posts_.emplace_back(code, wParam);
        return true;
    }
    void handOver(const std::shared_ptr<const MVAllPlaylistsInfo>& info) override {
        std::lock_guard<std::mutex> lock(mutex_);
        handedOver_.push_back(info);
    }
    void reportLoads(const std::shared_ptr<const MVAllPlaylistsInfo>&) override { ++reports; }
    void markLoaded() override { ++marks; }

    // The error codes posted for showing, in order.
    std::vector<uintptr_t> shownErrors() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<uintptr_t> codes;
        for (const auto& post : posts_) {
            if (post.first == MVMusicWindowReconciler::ShowErrorMessage)
                codes.push_back(post.second);
        }
        return codes;
    }
    size_t handOvers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handedOver_.size();
    }
    std::shared_ptr<const MVAllPlaylistsInfo> lastInfo() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handedOver_.empty() ? nullptr : handedOver_.back();
    }

    std::atomic<int> reports{0};
    std::atomic<int> marks{0};

private:
    std::mutex mutex_;
    std::vector<std::pair<unsigned, uintptr_t>> posts_;
    std::vector<std::shared_ptr<const MVAllPlaylistsInfo>> handedOver_;
};

// Holds the thread of the first selection change until released.
class BlockingSelectionListener : public MVPlaylistsSelectionListener {
public:
    void selectionChanged(MVPlaylistsSelection*, const std::string&, MVPlaylistSelectionSource,
                          MVPlaylistSelectionState, MVPlaylistSelectionState) override {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        finished = true;
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return entered_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::atomic<bool> finished{false};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

// Counts the attempts to reach the watch as the device manager tells them:
// those begun, and those ended (connected or failed).
class Attempts : public MVMusicDeviceManagerListener {
public:
    void connectionStatusChanged(MVMusicDeviceManager*, MVMusicDeviceConnectionState oldState, MVMusicDeviceError,
                                 MVMusicDeviceConnectionState newState, MVMusicDeviceError) override {
        if (newState == State::Connecting)
            ++begun;
        else if (oldState == State::Connecting)
            ++ended;
    }
    // Some attempt ended since the count given, and none is under way.
    bool endedSince(int endedBefore) const { return ended > endedBefore && ended == begun; }

    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
};

// The window's reconciler on the program's music context, against the
// stand-in web API and the stand-in watch behind stunnel, on a clock the test
// moves.
class MusicWindowReconcilerTest : public musictest::MusicContextTest {
protected:
    void SetUp() override {
        MusicContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        context_->deviceManager()->addListener(&attempts_);
        reconciler_ = std::make_unique<MVMusicWindowReconciler>(context_.get(), MVMusicSettings::instance(), window_);
    }

    void TearDown() override {
        reconciler_.reset();
        if (context_)
            context_->deviceManager()->removeListener(&attempts_);
        MusicContextTest::TearDown();
    }

    // Moves the clock on to the give-up of the trying that started last: the
    // retry that comes due first ends, and is told, before the give-up comes
    // due alone. The device tells a change that comes while another is being
    // told once that one is told, on that thread: a retry made together with
    // the give-up could reach the window only after it, as an attempt made
    // anew, which in the program no retry is.
    void advanceToGiveUp() {
        const int ended = attempts_.ended;
        clock_->advance(std::chrono::milliseconds(MVMusicWindowAutoConnection::GiveUpIntervalMs - RetryMs / 2));
        ASSERT_TRUE(testsupport::waitFor([&] { return attempts_.endedSince(ended); }));
        clock_->advance(std::chrono::milliseconds(RetryMs / 2));
    }

    // Waits for the trying to connect the watch: the clock moves a retry
    // interval on only once the attempt it brought has ended, so that an
    // attempt that takes long does not bring the give-up meanwhile.
    bool retryUntilConnected() {
        int ended = -1;
        return testsupport::waitFor(
            [&] {
                if (deviceIs({State::Connected, State::None}))
                    return true;
                if (ended >= 0 && !attempts_.endedSince(ended))
                    return false;
                ended = attempts_.ended;
                clock_->advance(std::chrono::milliseconds(RetryMs));
                return false;
            },
            std::chrono::seconds(60));
    }

    RecordingWindow window_;
    Attempts attempts_;
    std::unique_ptr<MVMusicWindowReconciler> reconciler_;
};

TEST_F(MusicWindowReconcilerTest, LoadsRefreshesAndGivesUpOnAWatchAwayForThreeMinutes) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    reconciler_->start();
    EXPECT_TRUE(reconciler_->autoConnection().isStarted());
    ASSERT_TRUE(retryUntil({State::Connected, State::None}));
    // The automatic connection stops once the watch is there; its stop is
    // the window's news and clears the error.
    ASSERT_TRUE(testsupport::waitFor([&] { return !reconciler_->autoConnection().isStarted(); }));

    // The first result starts the refresh; the result after the refresh is
    // reported, once.
    ASSERT_TRUE(testsupport::waitFor([&] { return window_.reports == 1; }, std::chrono::seconds(60)));
    EXPECT_FALSE(reconciler_->isRefreshPending());
    ASSERT_TRUE(testsupport::waitFor([&] {
        const auto info = window_.lastInfo();
        return info && info->storageInfo() && !reconciler_->isLoading() && !reconciler_->isRefreshing();
    }));
    EXPECT_GE(window_.marks, 1);
    const size_t handOvers = window_.handOvers();
    reconciler_->load();
    ASSERT_TRUE(testsupport::waitFor([&] { return window_.handOvers() > handOvers; }));
    EXPECT_EQ(1, window_.reports);
    EXPECT_EQ(0u, context_->errorsController()->currentError());

    const std::shared_ptr<MVPlaylistsSelection> selection = context_->playlistsSelection();
    ASSERT_TRUE(selection->select("machine;pl-1;database", MVPlaylistSelectionSourceUser));

    // The watch goes: the automatic connection starts, and with it the
    // give-up timer and error 1.
    tunnel_->stop();
    ASSERT_TRUE(context_->deviceManager()->device()->refreshService()->start());
    ASSERT_TRUE(testsupport::waitFor([&] { return context_->errorsController()->currentError() == 1; }));
    EXPECT_TRUE(reconciler_->autoConnection().giveUpTimer()->isScheduled());
    EXPECT_TRUE(reconciler_->autoConnection().isStarted());
    EXPECT_EQ(1u, selection->selectedPlaylists().size());

    // Three minutes later the pending choices go and the retries stop; the
    // watch still shows away, and the window is told to show it so again,
    // now that nothing looks for it.
    const size_t shownBefore = window_.shownErrors().size();
    ASSERT_NO_FATAL_FAILURE(advanceToGiveUp());
    ASSERT_TRUE(testsupport::waitFor([&] { return selection->selectedPlaylists().empty(); }));
    ASSERT_TRUE(testsupport::waitFor([&] { return !reconciler_->autoConnection().isStarted(); }));
    EXPECT_FALSE(reconciler_->autoConnection().giveUpTimer()->isScheduled());
    EXPECT_EQ(1u, context_->errorsController()->currentError());
    ASSERT_TRUE(testsupport::waitFor([&] { return window_.shownErrors().size() > shownBefore; }));
    EXPECT_EQ(1u, window_.shownErrors().back());
}

// An attempt under way when the automatic connection gave up fails only
// later: that is no news of the watch, and the give-up holds. The watch
// connected, a refresh beginning or a new attempt beginning is news: a
// failure after it starts the trying again.
TEST_F(MusicWindowReconcilerTest, AGiveUpHoldsUntilNewsOfTheWatch) {
    MVMusicDeviceManager* const manager = context_->deviceManager().get();
    const auto lateFailure = [&] {
        reconciler_->connectionStatusChanged(manager, State::Connecting, State::RefreshFailed, State::Disconnected,
                                             State::RefreshFailed);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> news = {
        {"a refresh began", [&] { reconciler_->refreshStarted(context_->refreshManager().get()); }},
        {"the watch connected",
         [&] {
             reconciler_->connectionStatusChanged(manager, State::Connecting, State::RefreshFailed, State::Connected,
                                                  State::None);
         }},
        {"a new attempt began",
         [&] {
             reconciler_->connectionStatusChanged(manager, State::Disconnected, State::RefreshFailed,
                                                  State::Connecting, State::RefreshFailed);
         }},
    };
    // Signed out there is no watch: the automatic connection keeps trying.
    reconciler_->start();
    ASSERT_TRUE(testsupport::waitFor([&] { return reconciler_->autoConnection().isStarted(); }));
    for (const auto& [name, tell] : news) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(reconciler_->autoConnection().giveUpTimer()->schedule(10));
        clock_->advance(std::chrono::milliseconds(10));
        ASSERT_TRUE(testsupport::waitFor([&] { return !reconciler_->autoConnection().isStarted(); }));

        lateFailure();
        EXPECT_FALSE(reconciler_->autoConnection().isStarted());

        tell();
        lateFailure();
        EXPECT_TRUE(reconciler_->autoConnection().isStarted());
    }
}

// After a give-up, an attempt made anew (a connect, or a reading of the
// watch, as a refresh or a sync begins one) that fails starts the trying
// again, and the watch brought back is connected without a click.
TEST_F(MusicWindowReconcilerTest, AFailedAttemptAfterAGiveUpStartsTheTryingAgain) {
    const std::vector<std::pair<const char*, std::function<void(Music::MovaroMusicDevice&)>>> attempts = {
        {"a connect", [](Music::MovaroMusicDevice& device) { EXPECT_TRUE(device.connect()); }},
        {"a reading", [](Music::MovaroMusicDevice& device) { EXPECT_TRUE(device.refreshService()->start()); }},
    };
    ASSERT_NO_FATAL_FAILURE(signIn());
    reconciler_->start();
    MVMusicWindowAutoConnection& autoConnection = reconciler_->autoConnection();
    for (const auto& [name, attempt] : attempts) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(retryUntilConnected());
        ASSERT_TRUE(testsupport::waitFor([&] {
            return !autoConnection.isStarted() && context_->errorsController()->currentError() == 0;
        }));

        // The watch goes, and three minutes later the retries stop: the
        // watch still shows away.
        tunnel_->stop();
        // A refresh of the window's own may be failing already.
        context_->deviceManager()->device()->refreshService()->start();
        ASSERT_TRUE(testsupport::waitFor([&] { return autoConnection.isStarted(); }));
        ASSERT_NO_FATAL_FAILURE(advanceToGiveUp());
        ASSERT_TRUE(testsupport::waitFor([&] {
            return !autoConnection.isStarted() &&
                   context_->deviceManager()->connectionState() == State::Disconnected;
        }));
        EXPECT_EQ(1u, context_->errorsController()->currentError());

        // The give-up timer is scheduled once the give-up before has ended.
        attempt(*context_->deviceManager()->device());
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return autoConnection.isStarted() && autoConnection.giveUpTimer()->isScheduled(); }));
        EXPECT_EQ(1u, context_->errorsController()->currentError());

        ASSERT_TRUE(tunnel_->start());
    }
    ASSERT_TRUE(retryUntilConnected());
}

TEST_F(MusicWindowReconcilerTest, ALoadWhileTheWatchIsAwayStartsNoRefresh) {
    reconciler_->start();
    // Signed out there is no watch: the automatic connection keeps trying.
    ASSERT_TRUE(testsupport::waitFor([&] { return context_->errorsController()->currentError() == 1; }));
    ASSERT_TRUE(testsupport::waitFor([&] { return window_.handOvers() >= 1 && !reconciler_->isLoading(); }));
    const int marks = window_.marks;
    const size_t handOvers = window_.handOvers();
    // A changed music folder asks for a refresh with the next result.
    reconciler_->musicFoldersChanged(&MVMusicSettings::instance());
    ASSERT_TRUE(testsupport::waitFor([&] { return window_.handOvers() > handOvers; }));
    EXPECT_TRUE(reconciler_->isRefreshPending());
    EXPECT_FALSE(reconciler_->isRefreshing());
    EXPECT_EQ(marks, window_.marks);
}

// The first result comes from a load that start() begins: it must find the
// watch's error already known, not the none of a window just made.
TEST_F(MusicWindowReconcilerTest, TheFirstResultWhileTheWatchIsAwayStartsNoRefresh) {
    reconciler_->start();
    ASSERT_TRUE(testsupport::waitFor([&] { return window_.handOvers() >= 1 && !reconciler_->isLoading(); }));
    // Waits for the result's handling under way.
    reconciler_->stop();
    EXPECT_EQ(0, window_.marks);
    EXPECT_TRUE(reconciler_->isRefreshPending());
}

TEST_F(MusicWindowReconcilerTest, StopWaitsForAGiveUpCallbackUnderWay) {
    const std::shared_ptr<MVPlaylistsSelection> selection = context_->playlistsSelection();
    ASSERT_TRUE(selection->select("machine;pl-1;database", MVPlaylistSelectionSourceUser));
    BlockingSelectionListener blocker;
    selection->addListener(&blocker);
    reconciler_->start();
    ASSERT_TRUE(reconciler_->autoConnection().giveUpTimer()->schedule(10));
    clock_->advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(blocker.waitEntered());

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        reconciler_->stop();
        stopped = true;
    });
    EXPECT_FALSE(testsupport::waitFor([&] { return stopped.load(); }, std::chrono::milliseconds(300)));
    blocker.release();
    stopper.join();
    EXPECT_TRUE(blocker.finished);
    selection->removeListener(&blocker);
}

// The window's automatic connection alone on the program's music context,
// signed out: there is no watch, and it keeps trying. What it reports runs
// the test's calls, on the thread that reports.
class MusicWindowAutoConnectionTest : public musictest::MusicContextTest {
protected:
    class Delegate : public MVMusicWindowAutoConnection::Delegate {
    public:
        void autoConnectionStarted() override {
            if (onStarted)
                onStarted();
        }
        void autoConnectionStopped() override {
            if (onStopped)
                onStopped();
        }
        // Set before the automatic connection starts.
        std::function<void()> onStarted;
        std::function<void()> onStopped;
    };

    MusicWindowAutoConnectionTest() { setup_.watch = musictest::ContextSetup::Watch::None; }

    // Gives up at once and waits until the trying shows stopped.
    void giveUp(MVMusicWindowAutoConnection& autoConnection) {
        ASSERT_TRUE(autoConnection.giveUpTimer()->schedule(10));
        clock_->advance(std::chrono::milliseconds(10));
        ASSERT_TRUE(testsupport::waitFor([&] { return !autoConnection.isStarted(); }));
    }
};

// Calls a function at each change of the selection, on the thread that made
// it, while it lives.
class CallingSelectionListener : public MVPlaylistsSelectionListener {
public:
    CallingSelectionListener(std::shared_ptr<MVPlaylistsSelection> selection, std::function<void()> call)
        : selection_(std::move(selection)), call_(std::move(call)) {
        selection_->addListener(this);
    }
    ~CallingSelectionListener() override { selection_->removeListener(this); }
    void selectionChanged(MVPlaylistsSelection*, const std::string&, MVPlaylistSelectionSource,
                          MVPlaylistSelectionState, MVPlaylistSelectionState) override {
        call_();
    }

private:
    const std::shared_ptr<MVPlaylistsSelection> selection_;
    const std::function<void()> call_;
};

// A give-up is complete by the time the trying shows stopped: an attempt
// begun from then on (a click may begin one at once) is news, and its failure
// starts the trying again. An attempt seen while the retries stop, as the
// pending choices go, may be their own last one: its failure is no news.
TEST_F(MusicWindowAutoConnectionTest, AnAttemptIsNewsOnceTheTryingShowsStopped) {
    enum When { WhileTheRetriesStop, AsTheTryingShowsStopped };
    const struct {
        const char* name;
        When when;
        bool news;
    } cases[] = {
        {"while the retries stop", WhileTheRetriesStop, false},
        {"as the trying shows stopped", AsTheTryingShowsStopped, true},
    };
    // Which moment begins an attempt, once; -1 when none.
    std::atomic<int> beginAttempt{-1};
    Delegate delegate;
    MVMusicWindowAutoConnection autoConnection(context_.get(), delegate);
    const auto begin = [&](When when) {
        int expected = when;
        if (beginAttempt.compare_exchange_strong(expected, -1))
            autoConnection.watchConnecting();
    };
    delegate.onStopped = [&] { begin(AsTheTryingShowsStopped); };
    const std::shared_ptr<MVPlaylistsSelection> selection = context_->playlistsSelection();
    CallingSelectionListener resetting(selection, [&] { begin(WhileTheRetriesStop); });
    autoConnection.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        autoConnection.resume();
        ASSERT_TRUE(testsupport::waitFor([&] { return autoConnection.isStarted(); }));
        ASSERT_TRUE(selection->select("machine;pl-1;database", MVPlaylistSelectionSourceUser));

        beginAttempt = c.when;
        ASSERT_NO_FATAL_FAILURE(giveUp(autoConnection));
        ASSERT_TRUE(testsupport::waitFor([&] { return beginAttempt == -1; }));

        autoConnection.watchDisconnected();
        EXPECT_EQ(c.news, autoConnection.isStarted());
    }
}

// A stop that comes while the trying starts, before the start has returned
// (the watch connected, or a give-up), leaves it showing stopped: the window
// would otherwise show the watch looked for while nothing looks.
TEST_F(MusicWindowAutoConnectionTest, AStopWhileTheTryingStartsLeavesItStopped) {
    std::atomic<bool> stopAsItStarts{false};
    Delegate delegate;
    MVMusicWindowAutoConnection autoConnection(context_.get(), delegate);
    delegate.onStarted = [&] {
        if (!stopAsItStarts.exchange(false))
            return;
        // The give-up comes due on the timer's own thread.
        clock_->advance(std::chrono::milliseconds(MVMusicWindowAutoConnection::GiveUpIntervalMs));
        EXPECT_TRUE(testsupport::waitFor([&] { return !autoConnection.isStarted(); }));
    };
    autoConnection.start();
    ASSERT_NO_FATAL_FAILURE(giveUp(autoConnection));

    stopAsItStarts = true;
    autoConnection.resume();
    EXPECT_FALSE(stopAsItStarts);
    EXPECT_FALSE(autoConnection.isStarted());
    EXPECT_FALSE(autoConnection.giveUpTimer()->isScheduled());
}

}  // namespace
