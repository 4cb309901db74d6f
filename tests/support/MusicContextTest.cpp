#include "tests/support/MusicContextTest.h"

#include "music/device/BackgroundThreads.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVMusicUtils.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace musictest {

void MusicContextTest::SetUp() {
    // Looked for before the base SetUp, so that a skipped test has started no service; TearDown
    // still runs after a skip and then finds webApi_ null.
    std::vector<const char*> programs;
    if (setup_.watch != ContextSetup::Watch::None)
        programs.push_back("stunnel4");
    if (setup_.tones)
        programs.push_back("ffmpeg");
    for (const char* program : programs) {
        if (testsupport::findProgram(program).empty())
            GTEST_SKIP() << program << " is not installed";
    }
    WebApiTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // asked for here.
    if (HasFatalFailure())
        return;
    if (setup_.watchKeyIsSecret)
        addSecret(WatchKey);
    webApi_->setAccount(UserName, Password);
    if (!setup_.storageServices.empty())
        webApi_->setStorageServices(setup_.storageServices);
    if (setup_.watch != ContextSetup::Watch::None) {
        ASSERT_TRUE(watch_.start());
        tunnel_ = std::make_unique<testpeers::PskTunnel>(watch_.port(), WatchKey);
        ASSERT_TRUE(tunnel_->start());
    }
    if (setup_.tones) {
        ASSERT_NO_FATAL_FAILURE(makeTones());
    }
    if (setup_.watch == ContextSetup::Watch::AtManualAddress) {
        MVMusicSettings& settings = MVMusicSettings::instance();
        settings.setManualDeviceAddress(tunnel_->baseUrl());
        settings.setManualDeviceKey("");
        settings.useTls = true;
    }
    makeContext();
}

void MusicContextTest::makeContext() {
    MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
    dependencies.clock = clock_;
    dependencies.trackerResolver = nullptr;
    context_ = std::make_unique<MVMusicContext>(0, dependencies);
}

void MusicContextTest::endContext() {
    // Taken before the reset, while the context can still give it; a call without a context keeps
    // the earlier pointer.
    if (context_)
        trackerManager_ = context_->trackerManager();
    context_.reset();
    EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
}

void MusicContextTest::restartContext(const std::function<void()>& whileStopped) {
    endContext();
    // While the old record is still held after the wait, the assertion returns here, and neither
    // whileStopped nor a new context follows.
    ASSERT_TRUE(testsupport::waitFor([this] { return trackerManager_.expired(); }));
    if (whileStopped)
        whileStopped();
    makeContext();
}

// Runs after the members of the derived suite are destroyed, so what they held is released by now.
// Without a context the weak pointer is empty, which counts as expired.
MusicContextTest::~MusicContextTest() {
    // A save of the watch's record that came after the test would write
    // into the next test's root, while that test's start changes where the
    // root is: the last holder lets the record go once its loop has ended.
    EXPECT_TRUE(testsupport::waitFor([this] { return trackerManager_.expired(); }));
}

void MusicContextTest::TearDown() {
    endContext();
    // The settings store outlives the test: what it was given goes with it.
    MVMusicSettings& settings = MVMusicSettings::instance();
    settings.setManualDeviceAddress("");
    settings.useTls = true;
    if (setup_.tones)
        settings.setMusicFolders({});
    tunnel_.reset();
    watch_.stop();
    if (webApi_)
        WebApiTest::TearDown();
}

void MusicContextTest::makeTones() {
    // Made once for the test program: no test changes them.
    const std::string folder = testsupport::programFolder() + "/Music";
    for (const auto& [file, title] : {std::make_pair("low.mp3", "Low"), std::make_pair("high.mp3", "High")}) {
        std::error_code error;
        // The size call comes first because it fills error: a missing file sets it and returns the
        // largest value, not 0, while an empty file gives 0 without an error.
        if (std::filesystem::file_size(folder + "/" + file, error) == 0 || error) {
            ASSERT_FALSE(libraryfixtures::makeTrack(folder + "/" + file, title, 2).empty());
        }
    }
    libraryfixtures::writeM3U(folder + "/Tones.m3u", {{"2,Tone - Low", "low.mp3"}, {"2,Tone - High", "high.mp3"}});
    tones_ = MVMusicUtils::machineId() + "::" + folder + "/Tones.m3u";
    MVMusicSettings& settings = MVMusicSettings::instance();
    settings.setMusicFolders({folder});
    settings.writeDword(MVMusicSettings::SearchITunesValue, 0);
}

void MusicContextTest::signIn() {
    // Filled by the callback through references and checked right after login returns, so the
    // callback must have run by then.
    std::optional<Site::OAuth> oauth;
    std::optional<Site::TrackerInfo> tracker;
    context_->login(UserName, Password,
                    [&](const std::optional<Site::OAuth>& o, const std::optional<Site::TrackerInfo>& t) {
                        oauth = o;
                        tracker = t;
                    });
    // The web API client's lines tell why a sign-in failed.
    ASSERT_TRUE(oauth) << testing::PrintToString(logLinesWith("[HTTP-Site]"));
    ASSERT_TRUE(tracker) << testing::PrintToString(logLinesWith("[HTTP-Site]"));
    ASSERT_TRUE(context_->loginManager()->login(*oauth, *tracker, Site::UserInfo("Ann", "ABC12")));
}

bool MusicContextTest::deviceIs(const State& pair) const {
    const auto manager = context_->deviceManager();
    return manager->connectionState() == pair.state && manager->connectionError() == pair.reason;
}

bool MusicContextTest::retryUntil(const State& pair, std::chrono::milliseconds timeout) {
    return testsupport::waitFor(
        [&] {
            // Asked before the clock moves, so a pair already reached leaves the time alone; one
            // reached at the fourth look has cost three steps, 45000 ms.
            if (deviceIs(pair))
                return true;
            clock_->advance(std::chrono::milliseconds(RetryMs));
            return false;
        },
        timeout);
}

}  // namespace musictest
