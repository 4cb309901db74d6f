#include "music/context/MVDeviceAutoConnectionController.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicDataProvider.h"
#include "music/device/BackgroundThreads.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/sync/TrackerManager.h"
#include "settings/MVMusicSettings.h"
#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SiteTestSupport.h"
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

using testsupport::ManualClock;

// The key the stand-in web API hands out for its music watch.
const char* const kWatchKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr int kRetryMs = 15000;

class RecordingControllerDelegate : public MVDeviceAutoConnectionControllerDelegate {
public:
    void autoConnectionStarted(MVDeviceAutoConnectionController*) override { ++started; }
    void autoConnectionStopped(MVDeviceAutoConnectionController*) override { ++stopped; }
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
};

// Notes whether the services were still started when the device went.
class UnbindWatcher : public MVMusicDeviceManagerListener {
public:
    explicit UnbindWatcher(MVMusicContext& context) : context_(context) {}
    void currentDeviceChanged(MVMusicDeviceManager* manager) override {
        if (!manager->device())
            servicesStartedAtUnbind = context_.localPlaylistsManager()->started;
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
        seen_.push_back(provider->deviceData() != nullptr);
    }
    std::vector<bool> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<bool> seen_;
};

// The context against the stand-in web API and the stand-in watch behind
// stunnel, on a clock the test moves.
class ContextDeviceTest : public sitetest::WebApiTest {
protected:
    void SetUp() override {
        if (testsupport::findProgram("stunnel4").empty())
            GTEST_SKIP() << "stunnel4 is not installed";
        WebApiTest::SetUp();
        if (HasFatalFailure())
            return;
        webApi_->setAccount("ann@example.com", "Tr0ub4dor&3");
        ASSERT_TRUE(watch_.start());
        tunnel_ = std::make_unique<testpeers::PskTunnel>(watch_.port(), kWatchKey);
        ASSERT_TRUE(tunnel_->start());
        MVMusicSettings& settings = MVMusicSettings::instance();
        settings.setManualDeviceAddress(tunnel_->baseUrl());
        settings.setManualDeviceKey("");
        settings.useTls = true;

        MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
        dependencies.clock = clock_;
        dependencies.trackerResolver = nullptr;
        context_ = std::make_unique<MVMusicContext>(0, dependencies);
    }

    void TearDown() override {
        controller_.reset();
        context_.reset();
        EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
        MVMusicSettings::instance().setManualDeviceAddress("");
        MVMusicSettings::instance().useTls = true;
        tunnel_.reset();
        watch_.stop();
        WebApiTest::TearDown();
    }

    void signIn() {
        std::optional<Site::OAuth> oauth;
        std::optional<Site::TrackerInfo> tracker;
        context_->login("ann@example.com", "Tr0ub4dor&3",
                        [&](const std::optional<Site::OAuth>& o, const std::optional<Site::TrackerInfo>& t) {
                            oauth = o;
                            tracker = t;
                        });
        // The web API client's lines tell why a sign-in failed.
        ASSERT_TRUE(oauth) << testing::PrintToString(logLinesWith("[HTTP-Site]"));
        ASSERT_TRUE(tracker) << testing::PrintToString(logLinesWith("[HTTP-Site]"));
        ASSERT_TRUE(context_->loginManager()->login(*oauth, *tracker, Site::UserInfo("Ann", "ABC12")));
    }

    void startController() {
        controller_ = MVDeviceAutoConnectionController::create(context_.get(), kRetryMs);
        controller_->setDelegate(&delegate_);
    }

    // Moves the clock a retry interval at a time until the pair is reached.
    bool retryUntil(const State& pair) {
        return testsupport::waitFor([&] {
            const auto manager = context_->deviceManager();
            if (manager->connectionState() == pair.state && manager->connectionError() == pair.reason)
                return true;
            clock_->advance(std::chrono::milliseconds(kRetryMs));
            return false;
        });
    }

    std::vector<std::string> deviceManagerLines() { return logLinesWith("[MVMusicDeviceManager]"); }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    testpeers::StandInWatch watch_;
    std::unique_ptr<testpeers::PskTunnel> tunnel_;
    std::unique_ptr<MVMusicContext> context_;
    RecordingControllerDelegate delegate_;
    std::shared_ptr<MVDeviceAutoConnectionController> controller_;
};

TEST_F(ContextDeviceTest, TheWatchIsConnectedLostAndReconnectedByTheAutomaticConnection) {
    EXPECT_FALSE(context_->deviceManager()->device());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const std::shared_ptr<Music::MovaroMusicDevice> device = context_->deviceManager()->device();
    ASSERT_TRUE(device);
    EXPECT_EQ(device, context_->dataProvider()->device());

    RecordingDataListener dataListener;
    context_->dataProvider()->addListener(&dataListener);
    startController();
    ASSERT_TRUE(controller_->start());
    EXPECT_EQ(1, delegate_.started);
    ASSERT_TRUE(retryUntil({State::Connected, State::None}));
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate_.stopped == 1; }));
    EXPECT_FALSE(controller_->connectNow());
    // Started while connected: nothing to do, nobody told.
    EXPECT_FALSE(controller_->start());
    EXPECT_EQ(1, delegate_.started);
    ASSERT_TRUE(testsupport::waitFor([&] { return context_->dataProvider()->deviceData() != nullptr; }));

    tunnel_->stop();
    ASSERT_TRUE(device->refreshService()->start());
    ASSERT_TRUE(retryUntil({State::Disconnected, State::RefreshFailed}));

    ASSERT_TRUE(tunnel_->start());
    ASSERT_TRUE(controller_->start());
    ASSERT_TRUE(retryUntil({State::Connected, State::None}));
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate_.stopped == 2; }));
    EXPECT_EQ(device, context_->deviceManager()->device());

    UnbindWatcher watcher(*context_);
    context_->deviceManager()->addListener(&watcher);
    context_->loginManager()->logout(true);
    context_->deviceManager()->removeListener(&watcher);
    EXPECT_TRUE(watcher.servicesStartedAtUnbind);
    EXPECT_FALSE(context_->deviceManager()->device());
    EXPECT_FALSE(context_->dataProvider()->deviceData());
    EXPECT_FALSE(context_->localPlaylistsManager()->started);
    context_->dataProvider()->removeListener(&dataListener);
    // Each refresh publishes new data; signing out clears it, the device
    // already gone.
    const std::vector<bool> seen = dataListener.seen();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen.front());
    EXPECT_FALSE(seen.back());

    const std::string changed = "[MVMusicDeviceManager] Connection state is changed ";
    const std::string status = "[MVMusicDeviceManager] Connection status was changed ";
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
    ASSERT_NO_FATAL_FAILURE(signIn());
    startController();
    ASSERT_TRUE(controller_->start());
    ASSERT_TRUE(retryUntil({State::Disconnected, State::RefreshFailed}));
    // A refused connection is another retry, never the end.
    EXPECT_EQ(0, delegate_.stopped);
    EXPECT_TRUE(controller_->connectNow());
    EXPECT_FALSE(context_->dataProvider()->deviceData());
    EXPECT_EQ(0, watch_.requestCount());
}

TEST_F(ContextDeviceTest, ANewDeviceIsMadeOnlyWhenTheAddressKeyOrTlsChoiceChanged) {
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
    EXPECT_EQ(State::Terminated, first->state().state);
    EXPECT_EQ(second, context_->dataProvider()->device());
    // A typed URL stays as it is whatever the TLS choice.
    EXPECT_EQ(tunnel_->baseUrl(), second->params().url);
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
    const Case cases[] = {
        {0, 0, "disconnected(none)"},       {1, 0, "connecting(none)"},  {2, 0, "connected(none)"},
        {3, 0, "terminated(none)"},         {0, 1, "disconnected(refresh failed)"},
        {0, 2, "disconnected(sync failed)"}, {4, 3, "unknown(unknown)"}, {-1, -1, "unknown(unknown)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, MVMusicDeviceManager::statusText(c.state, c.error));
}

}  // namespace
