/*
 * Drives a PCM stream over the decoder into refused formats, failed opens, failed reads and the
 * end of input, and compares the texts that reach a fake sync service. A test first provokes the
 * failure, then calls lines(), which logs a marker and waits for it to arrive before collecting
 * the texts. Within one test the service keeps what it has received, so later checks also see
 * earlier texts.
 */
#include "music/audio/MVPCMDecoder.h"
#include "music/audio/MVPCMInputStream.h"

#include "settings/Settings.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testpeers::FakeSyncService;

// The decoder's failures reach the sync service's log with their exact texts.
class MVPCMDecoderLogTest : public testing::Test {
protected:
    // The service is set up under the pipe name from the settings, and must be started before a
    // test logs.
    MVPCMDecoderLogTest() : service_(Settings::instance().getPipeName()) {}

    // A fatal failure here keeps the test body from running, so no test waits for lines that
    // cannot come.
    void SetUp() override { ASSERT_TRUE(service_.start()); }

    // The texts logged so far, once a marker logged after them has arrived.
    std::vector<std::string> lines() {
        // Counting up keeps the markers apart: the second call waits for "marker 2" and cannot be
        // satisfied by the "marker 1" still in the log.
        const std::string marker = "marker " + std::to_string(++markers_);
        logError(marker);
        // Only the last line is compared, so nothing may log after the marker. On a timeout the
        // test is marked failed, but the texts received so far are still returned.
        EXPECT_TRUE(testsupport::waitFor([&] {
            std::vector<FakeSyncService::LogLine> got = service_.logLines();
            return !got.empty() && got.back().text == marker;
        }));
        std::vector<std::string> texts;
        // rfind from position 0 matches only at the start of the text, which also drops the
        // markers of earlier calls.
        for (const FakeSyncService::LogLine& line : service_.logLines())
            if (line.text.rfind("marker ", 0) != 0)
                texts.push_back(line.text);
        return texts;
    }

    // Compares whole texts, not parts of them, so spelling and spacing must agree to the letter.
    static bool contains(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    FakeSyncService service_;
    int markers_ = 0;
};

std::shared_ptr<MVPCMInputStream> loggedStreamOf(const std::string& path) {
    return MVPCMInputStream::create(std::make_shared<MVPCMDecoder>(path, Music::PCM::Format{2, 44100}));
}

TEST_F(MVPCMDecoderLogTest, RefusalsLogBothUnsupportedFormatLines) {
    if (!audiofixtures::have("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string audio = "{73647561-0000-0010-8000-00AA00389B71}";
    struct Case {
        std::string path;
        std::string subtype;
    };
    const Case cases[] = {
        {audiofixtures::tone("t.flac", 1, {"-c:a", "flac"}), "{0000F1AC-0000-0010-8000-00AA00389B71}"},
        {audiofixtures::tone("f32.wav", 1, {"-c:a", "pcm_f32le"}), "{00000003-0000-0010-8000-00AA00389B71}"},
        {audiofixtures::tone("t.ac3", 1, {"-c:a", "ac3"}), "{00002000-0000-0010-8000-00AA00389B71}"},
        {audiofixtures::wavWithTag("protected.wav", 9, 4096), "{00000009-0000-0010-8000-00AA00389B71}"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(loggedStreamOf(c.path)->open());
        // The texts of earlier cases are still in this list, but the subtypes all differ, so a
        // match can only come from the current case.
        std::vector<std::string> texts = lines();
        EXPECT_TRUE(contains(texts, "[MVPCMDecoder] unsupported format: " + c.subtype)) << c.path;
        EXPECT_TRUE(contains(texts, "[MVPCMDecoder] unsupported format: magor type " + audio + " , subtype " +
                                        c.subtype))
            << c.path;
    }
}

TEST_F(MVPCMDecoderLogTest, OpenAndReadFailuresAreLogged) {
    EXPECT_FALSE(loggedStreamOf(testsupport::rootPath("missing.mp3"))->open());
    EXPECT_TRUE(contains(lines(),
                         "[MVPCMDecoder] MFCreateSourceReaderFromURL: failed to open audio file (error = FFFFFFFE)"));

    // Only this step needs ffmpeg; without it the rest of the test still runs. The file gets a
    // test picture and no sound.
    if (audiofixtures::have("ffmpeg")) {
        std::string video = audiofixtures::ffmpeg("video.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x64:d=1",
                                                                "-c:v", "mpeg4"});
        EXPECT_FALSE(loggedStreamOf(video)->open());
        EXPECT_TRUE(contains(lines(), "[MVPCMDecoder] Input format has not been detected"));
    }

    // This stream is not opened, so one read fails with -1 and leaves two texts, one from the
    // decoder and one from the stream around it.
    auto closed = loggedStreamOf(testsupport::rootPath("missing.mp3"));
    char buffer[16];
    EXPECT_EQ(closed->read(buffer, sizeof(buffer)), -1);
    std::vector<std::string> texts = lines();
    EXPECT_TRUE(contains(texts, "[MVPCMDecoder] Decoding: not started"));
    EXPECT_TRUE(contains(texts, "[MVPCMInputStream] Failed to read PCM data"));
}

// Every read past the end asks the decoder again and logs the end again.
TEST_F(MVPCMDecoderLogTest, EachReadPastTheEndLogsTheEnd) {
    if (!audiofixtures::have("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    auto stream = loggedStreamOf(audiofixtures::tone("t.wav", 0.5, {"-c:a", "pcm_s16le"}));
    ASSERT_TRUE(stream->open());
    char buffer[65536];
    // The read that returns 0 ends the loop and logs the end once; the read after the loop logs it
    // again, hence the count of 2.
    while (stream->read(buffer, sizeof(buffer)) > 0) {
    }
    EXPECT_EQ(stream->read(buffer, sizeof(buffer)), 0);
    std::vector<std::string> texts = lines();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "[MVPCMDecoder] Decoding: End of input file."), 2);
}

}  // namespace
