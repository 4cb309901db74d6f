/*
 * Runs a music context through sign-in, automatic connection, loss of the watch, reconnection and
 * sign-out, and checks what listeners, the controller's delegate and the log were told. Signing in
 * gives the device manager a device, the controller then keeps trying to connect it, and the data
 * provider announces what the refreshes bring. Callbacks may come from other threads, so the
 * recorders use atomics or a mutex and the tests wait for late results. Where a check follows a
 * call with no wait, the effect has to be complete before that call returns. A last table pins
 * down the status text that the log lines are built from.
 */
#include "music/context/MVDeviceAutoConnectionController.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicDataProvider.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/sync/tracker/TrackerManager.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/Gate.h"
#include "tests/support/MusicContextTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

using testpeers::StandInWebApi;
using State = Music::MovaroMusicDevice::State;

namespace {

// Two counters are enough to tell a start that was never reported from one reported twice. They
// are atomic because the test thread polls them while a callback may be running elsewhere.
class RecordingControllerDelegate : public MVDeviceAutoConnectionControllerDelegate {
public:
    void autoConnectionStarted(MVDeviceAutoConnectionController*) override { ++started; }
    void autoConnectionStopped(MVDeviceAutoConnectionController*) override { ++stopped; }
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
};

// Holds the thread that tells it of a start until the gate opens.
class BlockingControllerDelegate : public MVDeviceAutoConnectionControllerDelegate {
public:
    // Blocking here keeps the callback under way for as long as the test wants, and the gate's
    // arrival count shows the test that the call has really come in.
    void autoConnectionStarted(MVDeviceAutoConnectionController*) override { gate.wait(); }
    testsupport::Gate gate;
};

// Notes whether the services were still started when the device went.
class UnbindWatcher : public MVMusicDeviceManagerListener {
public:
    explicit UnbindWatcher(MVMusicContext& context) : context_(context) {}
    // Only a change that leaves no device is recorded; binding one is ignored. The flag starts as
    // false, so an unbind that is never announced fails the test just like one that comes after
    // the services stopped.
    void currentDeviceChanged(MVMusicDeviceManager* manager) override {
        if (!manager->device())
            servicesStartedAtUnbind = context_.localPlaylistsManager()->started.load();
    }
    std::atomic<bool> servicesStartedAtUnbind{false};

private:
    MVMusicContext& context_;
};

// Counts the data provider's announcements and notes what each one showed.
class RecordingDataListener : public MVMusicDataProviderListener {
public:
    void deviceDataChanged(MVMusicDataProvider* provider) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The data is looked at during the callback, because a later look would show only the
        // final state and not what each announcement stood for.
        seen_.push_back(provider->deviceData() != nullptr);
    }
    std::vector<bool> seen() {
        // A copy is handed out under the lock, so the test can examine it while further
        // announcements are still being added.
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<bool> seen_;
};

// The context against the stand-in web API and the stand-in watch behind
// stunnel, on a clock the test moves.
class ContextDeviceTest : public musictest::MusicContextTest {
protected:
    void TearDown() override {
        // The controller was created from a plain pointer to the context, so the fixture gives up
        // its reference before the base class tears its own things down.
        controller_.reset();
        MusicContextTest::TearDown();
    }

    // Creates the controller and attaches the counting delegate but does not begin the trying:
    // each test calls start() itself, because its return value is part of what is checked.
    void startController() {
        controller_ = MVDeviceAutoConnectionController::create(context_.get(), RetryMs);
        controller_->setDelegate(&delegate_);
    }

    std::vector<std::string> deviceManagerLines() { return logLinesWith("[MVMusicDeviceManager]"); }

    // Declared before the controller, and so destroyed after it, since the controller is given
    // this object's address.
    RecordingControllerDelegate delegate_;
    std::shared_ptr<MVDeviceAutoConnectionController> controller_;
};

TEST_F(ContextDeviceTest, TheWatchIsConnectedLostAndReconnectedByTheAutomaticConnection) {
    EXPECT_FALSE(context_->deviceManager()->device());
    ASSERT_NO_FATAL_FAILURE(signIn());
    // Holding the device here allows the later comparison: losing the watch and finding it again
    // must keep this same object, not make another.
    const std::shared_ptr<Music::MovaroMusicDevice> device = context_->deviceManager()->device();
    ASSERT_TRUE(device);
    EXPECT_EQ(device, context_->dataProvider()->device());

    RecordingDataListener dataListener;
    context_->dataProvider()->addListener(&dataListener);
    startController();
    ASSERT_TRUE(controller_->start());
    // No wait is needed for the start, which is told within start() itself. The stop follows from
    // the connection succeeding and is waited for below.
    EXPECT_EQ(1, delegate_.started);
    ASSERT_TRUE(retryUntil({State::Connected, State::None}));
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate_.stopped == 1; }));
    // With the trying over, connectNow() has nothing to hurry and answers false. While retries are
    // still going on it answers true, as the wrong key test shows.
    EXPECT_FALSE(controller_->connectNow());
    // Started while connected: nothing to do, nobody told.
    EXPECT_FALSE(controller_->start());
    EXPECT_EQ(1, delegate_.started);
    ASSERT_TRUE(testsupport::waitFor([&] { return context_->dataProvider()->deviceData() != nullptr; }));

    tunnel_->stop();
    // A refresh is asked for by hand so that the device runs into the closed tunnel and reports
    // the loss as a failed refresh.
    ASSERT_TRUE(device->refreshService()->start());
    ASSERT_TRUE(retryUntil({State::Disconnected, State::RefreshFailed}));

    ASSERT_TRUE(tunnel_->start());
    // The same controller can be started again after it stopped, now that the device is
    // disconnected. Its second success brings the stop count to two.
    ASSERT_TRUE(controller_->start());
    ASSERT_TRUE(retryUntil({State::Connected, State::None}));
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate_.stopped == 2; }));
    EXPECT_EQ(device, context_->deviceManager()->device());

    UnbindWatcher watcher(*context_);
    // Added only now, with the device long bound, so the change it sees is the unbind. It lives on
    // the stack and must be removed before this scope ends.
    context_->deviceManager()->addListener(&watcher);
    context_->loginManager()->logout(true);
    context_->deviceManager()->removeListener(&watcher);
    // The order at sign-out matters: the device goes first, while the services still run, and they
    // are stopped afterwards. All of it is done when logout() returns.
    EXPECT_TRUE(watcher.servicesStartedAtUnbind);
    EXPECT_FALSE(context_->deviceManager()->device());
    EXPECT_FALSE(context_->dataProvider()->deviceData());
    EXPECT_FALSE(context_->localPlaylistsManager()->started);
    context_->dataProvider()->removeListener(&dataListener);
    // Each refresh publishes new data; signing out clears it, the device
    // already gone.
    const std::vector<bool> seen = dataListener.seen();
    // The number of refreshes may vary, so only a minimum is asked for: at least one announcement
    // with data and the final one without.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen.front());
    EXPECT_FALSE(seen.back());

    const std::string changed = "[MVMusicDeviceManager] Connection state is changed ";
    const std::string status = "[MVMusicDeviceManager] Connection status was changed ";
    // The whole sequence must match. A state change is logged first as numbers and then as text,
    // so 0 -> 1 is followed by disconnected to connecting. An error outlives the next attempt:
    // after the loss the text reads connecting(refresh failed), and only reaching connected brings
    // back none. At sign-out the unbind lines come before the 2 -> 0 change.
    EXPECT_EQ((std::vector<std::string>{
                  "[MVMusicDeviceManager] rebind",
                  "[MVMusicDeviceManager] Current device was changed",
                  changed + "0 -> 1",
                  status + "[disconnected(none)] -> [connecting(none)]",
                  changed + "1 -> 2",
                  status + "[connecting(none)] -> [connected(none)]",
                  changed + "2 -> 0",
                  status + "[connected(none)] -> [disconnected(refresh failed)]",
                  changed + "0 -> 1",
                  status + "[disconnected(refresh failed)] -> [connecting(refresh failed)]",
                  changed + "1 -> 2",
                  status + "[connecting(refresh failed)] -> [connected(none)]",
                  "[MVMusicDeviceManager] unbind",
                  "[MVMusicDeviceManager] Current device was changed",
                  changed + "2 -> 0",
                  status + "[connected(none)] -> [disconnected(none)]",
              }),
              deviceManagerLines());
}

TEST_F(ContextDeviceTest, AFailedTokenRefreshSignsOutAndLetsTheDeviceGo) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(context_->deviceManager()->device());
    ASSERT_TRUE(context_->dataProvider()->started);

    // The server forgets the pair; the refused refresh arrives on the thread
    // of the request.
    webApi_->setTokens("other-access-token", "other-refresh-token");
    // The refresh must report an error, and by the time it returns the sign-out has run its full
    // course. Joining the thread is therefore enough, and the checks below need no waiting.
    std::thread request([&] { EXPECT_TRUE(context_->trackerManager()->refresh(nullptr).error); });
    request.join();

    EXPECT_FALSE(context_->loginManager()->isLoggedIn());
    EXPECT_FALSE(context_->deviceManager()->device());
    EXPECT_FALSE(context_->dataProvider()->device());
    EXPECT_FALSE(context_->dataProvider()->started);
    EXPECT_FALSE(context_->localPlaylistsManager()->started);
}

TEST_F(ContextDeviceTest, AWrongKeyLeavesTheWatchDisconnectedAndTheRetriesGoingOn) {
    // The web API hands out a key the watch does not know.
    webApi_->setKey(StandInWebApi::WatchDeviceId, "ABEiM0RVZneImaq7zN3u/w==");
    // The key has to be replaced before this sign-in, which fetches the device list and makes the
    // device from it.
    ASSERT_NO_FATAL_FAILURE(signIn());
    startController();
    ASSERT_TRUE(controller_->start());
    ASSERT_TRUE(retryUntil({State::Disconnected, State::RefreshFailed}));
    // A refused connection is another retry, never the end.
    EXPECT_EQ(0, delegate_.stopped);
    EXPECT_TRUE(controller_->connectNow());
    EXPECT_FALSE(context_->dataProvider()->deviceData());
    // The connection is refused before any request gets through, so the watch counts none and
    // there is no data to publish.
    EXPECT_EQ(0, watch_.requestCount());
}

// The window lets its delegate go as it closes, while the device's thread may
// be telling it that the trying stopped: the delegate must not be called once
// the call that replaced it has returned.
TEST_F(ContextDeviceTest, ADelegateIsLetGoOnlyOnceItsCallUnderWayHasEnded) {
    BlockingControllerDelegate blocking;
    controller_ = MVDeviceAutoConnectionController::create(context_.get(), RetryMs);
    controller_->setDelegate(&blocking);
    // start() calls the delegate before it returns, so with the gate closed it would block the
    // test itself; hence a thread of its own.
    std::thread starter([&] { EXPECT_TRUE(controller_->start()); });
    ASSERT_TRUE(testsupport::waitFor([&] { return blocking.gate.arrivals() == 1; }));

    std::atomic<bool> replaced{false};
    std::thread replacer([&] {
        controller_->setDelegate(nullptr);
        replaced = true;
    });
    // This wait is meant to run out: for 300 ms the replacing call must stay blocked behind the
    // callback held at the gate. Opening the gate lets the callback end first and the replacement
    // after it.
    EXPECT_FALSE(testsupport::waitFor([&] { return replaced.load(); }, std::chrono::milliseconds(300)));
    blocking.gate.open();
    // Both threads use locals of this test by reference, the blocking delegate among them, so both
    // must be joined before it returns.
    replacer.join();
    starter.join();
    EXPECT_TRUE(replaced);
}

TEST_F(ContextDeviceTest, ANewDeviceIsMadeOnlyWhenTheAddressKeyOrTlsChoiceChanged) {
    // Signed out, there is no device to make, so the answer is false. Right after the sign-in it
    // is false again, because nothing differs from the device already in place.
    EXPECT_FALSE(context_->updateDevice());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const std::shared_ptr<Music::MovaroMusicDevice> first = context_->deviceManager()->device();
    ASSERT_TRUE(first);
    EXPECT_FALSE(context_->updateDevice());
    EXPECT_EQ(first, context_->deviceManager()->device());

    MVMusicSettings::instance().useTls = false;
    EXPECT_TRUE(context_->updateDevice());
    const std::shared_ptr<Music::MovaroMusicDevice> second = context_->deviceManager()->device();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // Replacing the device terminates the old one. It can still be asked for its state because the
    // test holds a reference to it.
    EXPECT_EQ(State::Terminated, first->state().state);
    EXPECT_EQ(second, context_->dataProvider()->device());
    // A typed URL stays as it is whatever the TLS choice.
    EXPECT_EQ(tunnel_->baseUrl(), second->params().url);
    // Address and key are the same as before, so the TLS choice alone was enough to call for a new
    // device.
    EXPECT_FALSE(second->params().useTls);

    // The old device's termination is no change of the kept pair.
    EXPECT_EQ((std::vector<std::string>{"[MVMusicDeviceManager] rebind",
                                        "[MVMusicDeviceManager] Current device was changed",
                                        "[MVMusicDeviceManager] rebind",
                                        "[MVMusicDeviceManager] Current device was changed"}),
              deviceManagerLines());
}

}  // namespace

namespace {

TEST(DeviceManagerTextTest, AStatusIsTheStateNameWithTheErrorNameInBrackets) {
    struct Case {
        int state;
        int error;
        const char* text;
    };
    // State and error are looked up separately. States 0 to 3 and errors 0 to 2 have names; the
    // pair 4, 3 lies just past both ranges and -1, -1 just below, and these give unknown instead
    // of reading outside the names.
    const Case cases[] = {
        {0, 0, "disconnected(none)"},       {1, 0, "connecting(none)"},  {2, 0, "connected(none)"},
        {3, 0, "terminated(none)"},         {0, 1, "disconnected(refresh failed)"},
        {0, 2, "disconnected(sync failed)"}, {4, 3, "unknown(unknown)"}, {-1, -1, "unknown(unknown)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, MVMusicDeviceManager::statusText(c.state, c.error));
}

}  // namespace
