/*
 * Feeds synthetic 16-bit PCM through the gain analyzers and the converter and checks what comes
 * out. The usual path starts with sinePCM, whose bytes a FakePCMStream serves to an analyzer; the
 * Result then holds either an error or a converter. Dynamic casts tell a scaling converter from a
 * pass-through one, and the stream's counters show whether it was opened, read or closed. The
 * death test stops the process-wide run loop, which the other measurements need, so it does that
 * in a child process.
 */
#include "music/audio/EmptyReplayGainAnalyzer.h"
#include "music/audio/EmptyReplayGainConverter.h"
#include "music/audio/MP3GainAnalizer.h"
#include "music/audio/MP3GainConverter.h"

#include "tests/music/audio/FakePCMStream.h"
#include "toolkit/SimpleRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using Music::ReplayGainAnalyzer;

// Interleaved stereo 16-bit samples of a 1 kHz sine at the amplitude.
std::string sinePCM(double amplitude, double seconds) {
    // Four bytes make one stereo frame, so 0.02 s gives 882 frames or 3528 bytes.
    size_t frames = static_cast<size_t>(seconds * 44100);
    std::string pcm(frames * 4, '\0');
    for (size_t i = 0; i < frames; ++i) {
        // The cast truncates toward zero. Amplitudes must stay within 32767, or the value no
        // longer fits an int16_t.
        int16_t value = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * 1000.0 * double(i) / 44100));
        std::memcpy(&pcm[i * 4], &value, 2);
        std::memcpy(&pcm[i * 4 + 2], &value, 2);
    }
    return pcm;
}

// Bytes are in the host's order, two per value, so three values give six bytes.
std::string samplesOf(std::initializer_list<int16_t> values) {
    std::string bytes(values.size() * 2, '\0');
    std::memcpy(&bytes[0], values.begin(), bytes.size());
    return bytes;
}

TEST(MP3GainConverter, ScalesWithTruncationAndClamping) {
    struct Case {
        int16_t sample;
        double factor;
        int16_t expected;
    };
    // Halving 3 and -3 gives 1 and -1, so fractions are cut toward zero. The same holds for -32768
    // x 0.94406 = -30934.96, where rounding would give -30935. Zero times infinity is NaN, which
    // no clamp by comparison catches, and must still come out as silence.
    const Case cases[] = {
        {1000, 2.0, 2000},
        {3, 0.5, 1},
        {-3, 0.5, -1},
        {20000, 2.0, 32767},
        {-20000, 2.0, -32768},
        {32767, 0.94406, 30934},
        {-32768, 0.94406, -30934},
        {-1, 1e6, -32768},
        {100, std::numeric_limits<double>::infinity(), 32767},
        {0, std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        Music::MP3GainConverter converter(c.factor);
        std::string bytes = samplesOf({c.sample});
        // Converts in place. The two bytes are only half a stereo frame, so the converter has to
        // work by sample and not by whole frame.
        converter.convert(Music::PCM::Format{2, 44100}, &bytes[0], static_cast<int>(bytes.size()));
        int16_t result;
        std::memcpy(&result, bytes.data(), 2);
        EXPECT_EQ(result, c.expected) << c.sample << " x " << c.factor;
    }
}

TEST(MP3GainConverter, ReadsConvertTheSourceAndLeaveAnOddByte) {
    // Three samples and one stray byte: seven bytes in all, the last of which is no complete
    // sample.
    auto source = std::make_shared<FakePCMStream>(samplesOf({100, -100, 30000}) + "\x7F");
    Music::MP3GainConverter converter(2.0);
    char buffer[16];
    EXPECT_EQ(converter.read(buffer, sizeof(buffer)), -1) << "no source";
    EXPECT_FALSE(converter.open());
    converter.setSource(source);
    ASSERT_TRUE(converter.open());
    ASSERT_EQ(converter.read(buffer, sizeof(buffer)), 7);
    // 30000 doubled is 60000 and clamps to 32767; the stray byte comes through unscaled.
    EXPECT_EQ(std::string(buffer, 7), samplesOf({200, -200, 32767}) + "\x7F");
    EXPECT_EQ(converter.position(), 7);
    EXPECT_EQ(converter.length(), 7);
}

TEST(EmptyReplayGainAnalyzer, PassesThroughWithoutTouchingTheStream) {
    auto stream = std::make_shared<FakePCMStream>(sinePCM(32767, 1));
    int calls = 0;
    Music::EmptyReplayGainAnalyzer analyzer;
    // The callback would cancel if it were asked, so both a value in the result and a count of
    // zero show that it was not.
    ReplayGainAnalyzer::Result result = analyzer.analyze(stream, [&] {
        ++calls;
        return MV::CancellationResult::Cancel;
    });
    ASSERT_TRUE(result.hasValue());
    EXPECT_NE(std::dynamic_pointer_cast<Music::EmptyReplayGainConverter>(result.value()), nullptr);
    EXPECT_EQ(stream->opened, 0);
    EXPECT_EQ(calls, 0);
}

// A sine at a known level gives a known gain: full scale measures -14.17 dB.
TEST(MP3GainAnalizer, MeasuresTheGain) {
    struct Case {
        const char* what;
        std::string pcm;
        double expectedFactor;  // 0 for the pass-through converter
    };
    // A tenth of the amplitude is 20 dB quieter, hence -14.17 + 20 = 5.83 dB. The third sine is
    // 14.2 dB below full scale, which leaves a gain of about 0.03 dB, a factor near 1.003: too
    // small to scale for, so the pass-through converter is expected.
    const Case cases[] = {
        {"full-scale sine", sinePCM(32767, 3), std::pow(10.0, -14.17 / 20)},
        {"sine a tenth of full scale", sinePCM(3276.7, 3), std::pow(10.0, 5.83 / 20)},
        {"sine near the reference level", sinePCM(32767 * std::pow(10.0, -14.2 / 20), 3), 0},
        // Too short for one analysis window: no gain, rather than one computed
        // from the "not enough samples" marker.
        {"20 ms", sinePCM(32767, 0.02), 0},
        {"nothing", std::string(), 0},
    };
    for (const Case& c : cases) {
        auto stream = std::make_shared<FakePCMStream>(c.pcm);
        // 4608 bytes are 1152 stereo frames.
        stream->pieceSize = 4608;
        Music::MP3GainAnalizer analyzer;
        ReplayGainAnalyzer::Result result = analyzer.analyze(stream, nullptr);
        ASSERT_TRUE(result.hasValue()) << c.what;
        EXPECT_FALSE(result.hasError());
        // The stream must be closed once in each case, also when it was too short to measure or
        // empty.
        EXPECT_EQ(stream->closed, 1);
        auto scaling = std::dynamic_pointer_cast<Music::MP3GainConverter>(result.value());
        if (c.expectedFactor == 0) {
            EXPECT_NE(std::dynamic_pointer_cast<Music::EmptyReplayGainConverter>(result.value()), nullptr) << c.what;
        } else {
            ASSERT_NE(scaling, nullptr) << c.what;
            // A relative tolerance of 1.2 % is about 0.1 dB, whatever the size of the factor.
            EXPECT_NEAR(scaling->factor(), c.expectedFactor, c.expectedFactor * 0.012) << c.what;
        }
    }
}

TEST(MP3GainAnalizer, RefusedSampleRatePassesThroughUnread) {
    auto stream = std::make_shared<FakePCMStream>(sinePCM(32767, 1));
    // The rate alone makes the analyzer decline: the result is a value and not an error, and no
    // sample is read.
    stream->streamFormat = Music::PCM::Format{2, 96000};
    Music::MP3GainAnalizer analyzer;
    ReplayGainAnalyzer::Result result = analyzer.analyze(stream, nullptr);
    ASSERT_TRUE(result.hasValue());
    EXPECT_NE(std::dynamic_pointer_cast<Music::EmptyReplayGainConverter>(result.value()), nullptr);
    EXPECT_EQ(stream->reads, 0);
}

TEST(MP3GainAnalizer, StreamFailuresFail) {
    auto refusing = std::make_shared<FakePCMStream>(sinePCM(32767, 1));
    refusing->opens = false;
    auto failing = std::make_shared<FakePCMStream>(sinePCM(32767, 1));
    failing->pieceSize = 4096;
    // One second is 176400 bytes, about 43 pieces of 4096, so this failure falls in the middle of
    // the analysis, after some data was read.
    failing->failingRead = 3;
    for (const auto& stream : {refusing, failing}) {
        Music::MP3GainAnalizer analyzer;
        ReplayGainAnalyzer::Result result = analyzer.analyze(stream, nullptr);
        ASSERT_TRUE(result.hasError());
        EXPECT_EQ(result.error(), ReplayGainAnalyzer::Failed);
        EXPECT_FALSE(result.hasValue());
    }
    // A null stream is reported as Failed too, just like one that refuses to open.
    EXPECT_EQ(Music::MP3GainAnalizer().analyze(nullptr, nullptr).error(), ReplayGainAnalyzer::Failed);
}

// A stream that never ends is stopped by the caller's cancellation, which is
// asked every 500 ms until it says Cancel and never again afterwards.
TEST(MP3GainAnalizer, CancellationStopsAnEndlessAnalysis) {
    auto stream = std::make_shared<FakePCMStream>(sinePCM(20000, 0.5));
    stream->endless = true;
    std::atomic<int> calls{0};
    Music::MP3GainAnalizer analyzer;
    ReplayGainAnalyzer::Result result = analyzer.analyze(stream, [&] {
        // The first call returns Continue and the second Cancel, so an exact count of two proves
        // both that the analysis went on after the first and that it stopped asking after the
        // second.
        return ++calls < 2 ? MV::CancellationResult::Continue : MV::CancellationResult::Cancel;
    });
    ASSERT_TRUE(result.hasError());
    EXPECT_EQ(result.error(), ReplayGainAnalyzer::Cancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(stream->closed, 1);
}

// Once the process-wide loop has stopped, a measurement can never run: the
// analysis fails at once instead of waiting for ever.
TEST(MP3GainAnalizerDeathTest, FailsAtOnceWhenTheRunLoopHasStopped) {
    // This style runs the test binary afresh for the child, which avoids forking while other
    // threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stop happens only in the child, so this process keeps its loop. The child exits with 0
    // only if the analysis failed with Failed and never opened the stream.
    EXPECT_EXIT(
        {
            MV::SimpleRunLoop::processWide()->stop();
            auto stream = std::make_shared<FakePCMStream>(sinePCM(32767, 1));
            ReplayGainAnalyzer::Result result = Music::MP3GainAnalizer().analyze(stream, nullptr);
            std::exit(result.hasError() && result.error() == ReplayGainAnalyzer::Failed && stream->opened == 0 ? 0
                                                                                                               : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
