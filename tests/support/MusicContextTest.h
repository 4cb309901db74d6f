#pragma once

#include "music/context/MVMusicContext.h"
#include "music/device/MovaroMusicDevice.h"
#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/peers/StandInWebApi.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SiteTestSupport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace musictest {

// What a suite's music context stands on besides the stand-in web API.
struct ContextSetup {
    enum class Watch {
        // No watch at all.
        None,
        // The stand-in watch behind stunnel, its address left for the test
        // to give.
        Started,
        // The same, its address the manual device address (TLS, no key of
        // its own).
        AtManualAddress,
    };
    Watch watch = Watch::AtManualAddress;
    // A music folder with an M3U of two generated tones (needs ffmpeg), the
    // only place the library reads.
    bool tones = false;
    // The watch's key counts among the secrets no log line may show.
    bool watchKeyIsSecret = false;
    std::vector<testpeers::StandInWebApi::StorageService> storageServices;
};

// The program's music context against the stand-in web API, which holds the
// account of Ann, on a clock the test moves and looking no watch up on the
// local network; the watch and the music folder as the setup asks.
class MusicContextTest : public sitetest::WebApiTest {
public:
    using State = Music::MovaroMusicDevice::State;

    // The key the stand-in web API hands out for its music watch.
    static constexpr const char* WatchKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    // The storage service the sync reserves the watch's room with.
    static constexpr const char* MusicServiceId = "a197e51a-c5dc-42dc-a48b-d7cae22d0ddd";
    static constexpr const char* UserName = "ann@example.com";
    static constexpr const char* Password = "Tr0ub4dor&3";
    // The automatic connection's retry interval the suites drive.
    static constexpr int RetryMs = 15000;

protected:
    ~MusicContextTest() override;

    // Skips the test when a program the setup needs is not installed.
    void SetUp() override;
    void TearDown() override;

    // Signs in with the password and hands the login manager the user Ann
    // (user id "ABC12").
    void signIn();

    // Ends the context as the program's exit does (its services are not
    // stopped, its device goes), waits for every thread it left, and makes
    // a new one on the same settings, as the next start does. What runs
    // between the two meets no context.
    void restartContext(const std::function<void()>& whileStopped = nullptr);

    bool deviceIs(const State& pair) const;
    // Moves the clock a retry interval on at every look until the pair is
    // reached.
    bool retryUntil(const State& pair, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // What the context stands on: a suite's constructor changes it.
    ContextSetup setup_;
    std::shared_ptr<testsupport::ManualClock> clock_ = std::make_shared<testsupport::ManualClock>();
    testpeers::StandInWatch watch_;
    std::unique_ptr<testpeers::PskTunnel> tunnel_;
    std::unique_ptr<MVMusicContext> context_;
    // The identity of the tones' M3U.
    std::string tones_;

private:
    void makeTones();
    void makeContext();
    // Drops the context and waits for the threads it left.
    void endContext();

    // The context's watch record, which a device's service loop holds until
    // its thread ends, after the test's own objects are gone.
    std::weak_ptr<Music::TrackerManager> trackerManager_;
};

}  // namespace musictest
