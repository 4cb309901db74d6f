/*
 * Checks the gain computed from PCM samples against a fixed value, against ffmpeg's replaygain
 * filter and against itself at another level. The functions are called without an object and share
 * one running measurement, so a test calls init with the sample rate, feeds samples through
 * analyzeSamples and only then asks titleGain. The helper gainOfSine does these three steps on a
 * generated 1 kHz sine.
 */
#include "platform/media/GainAnalysis.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using platform::GainAnalysis;

// Analyses a stereo sine of the amplitude (on the 16-bit scale).
std::optional<double> gainOfSine(double amplitude, double seconds, long rate = 44100) {
    EXPECT_EQ(GainAnalysis::init(rate), 1);
    size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<double> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * std::sin(2 * M_PI * 1000.0 * double(i) / double(rate));
    // One buffer serves as both left and right, so the two channels carry the same signal.
    GainAnalysis::analyzeSamples(samples.data(), samples.data(), frames, 2);
    return GainAnalysis::titleGain();
}

TEST(GainAnalysis, AcceptsTheRatesOfTheReferenceAnalysisOnly) {
    for (long rate : {8000L, 22050L, 44100L, 48000L})
        EXPECT_EQ(GainAnalysis::init(rate), 1) << rate;
    for (long rate : {64000L, 96000L, 192000L, 1L})
        EXPECT_EQ(GainAnalysis::init(rate), 0) << rate;
}

TEST(GainAnalysis, FullScaleSineHasTheReferenceGain) {
    std::optional<double> gain = gainOfSine(32767, 3);
    ASSERT_TRUE(gain.has_value());
    EXPECT_NEAR(*gain, -14.17, 0.1);
}

// The same PCM measured here and by ffmpeg's replaygain filter.
TEST(GainAnalysis, AgreesWithFfmpegOnTheSameSamples) {
    if (!audiofixtures::have("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string raw = audiofixtures::ffmpeg(
        "music.raw", {"-f", "lavfi", "-i", "sine=f=300:sample_rate=44100:d=4,volume=3", "-f", "lavfi", "-i",
                      "anoisesrc=d=4:a=0.05:r=44100", "-filter_complex", "amix=inputs=2", "-ac", "2", "-f", "s16le"});
    ASSERT_FALSE(raw.empty());
    std::string bytes = testsupport::readFile(raw);
    size_t frames = bytes.size() / 4;
    std::vector<double> left(frames), right(frames);
    const int16_t* samples = reinterpret_cast<const int16_t*>(bytes.data());
    for (size_t i = 0; i < frames; ++i) {
        // The interleaved samples go in unscaled: the analysis works on the 16-bit range, not on
        // -1 to 1.
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
    }
    ASSERT_EQ(GainAnalysis::init(44100), 1);
    GainAnalysis::analyzeSamples(left.data(), right.data(), frames, 2);
    std::optional<double> gain = GainAnalysis::titleGain();
    ASSERT_TRUE(gain.has_value());

    std::string log = audiofixtures::capture({"sh", "-c",
                                              "ffmpeg -hide_banner -nostdin -f s16le -ar 44100 -ac 2 -i '" + raw +
                                                  "' -af replaygain -f null - 2>&1"});
    size_t at = log.find("track_gain = ");
    ASSERT_NE(at, std::string::npos) << log;
    // The number starts 13 characters after the match, the length of "track_gain = "; stod ignores
    // what follows it.
    EXPECT_NEAR(*gain, std::stod(log.substr(at + 13)), 0.1);
}

TEST(GainAnalysis, QuieterTrackGetsPositiveGain) {
    std::optional<double> loud = gainOfSine(32767, 2);
    std::optional<double> quiet = gainOfSine(32767 / 10.0, 2);
    ASSERT_TRUE(loud && quiet);
    // A tenth of the amplitude is 20 * log10(0.1) = -20 dB, so the quiet track needs 20 dB more
    // gain.
    EXPECT_NEAR(*quiet - *loud, 20.0, 0.1);
}

TEST(GainAnalysis, TooFewSamplesGiveNoGain) {
    // 0.02 s at 44100 Hz is 882 frames, too few for a result; an init with no samples after it
    // must give none either.
    EXPECT_EQ(gainOfSine(32767, 0.02), std::nullopt);
    ASSERT_EQ(GainAnalysis::init(44100), 1);
    EXPECT_EQ(GainAnalysis::titleGain(), std::nullopt);
}

}  // namespace
