/*
 * Exercises the reading of audio files: opening, the facts known from the header (format tag,
 * duration, tags), and decoding to 16-bit PCM. The order is open, then startDecoding with the
 * wanted channels and rate, then read until it stops returning Data. Inputs are small files
 * generated per test, by ffmpeg or as hand-made WAV headers, and the tests that need the ffmpeg
 * program skip themselves when it is absent. Failures show as negative results from open and
 * startDecoding and as Failed from read.
 */
#include "platform/media/MediaSource.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using platform::MediaSource;

// GTEST_SKIP returns from the function it stands in, so this has to be a macro: inside a helper
// function it would leave only the helper and the test would run on.
#define REQUIRE_FFMPEG()                                  \
    if (!audiofixtures::have("ffmpeg"))                   \
        GTEST_SKIP() << "ffmpeg is not installed";

// Decodes the whole stream; the result of the last read in last.
std::string decodeAll(MediaSource& source, MediaSource::ReadResult* last = nullptr) {
    std::string pcm;
    std::vector<uint8_t> piece;
    MediaSource::ReadResult result;
    // Each piece is appended whole, so read has to replace the vector's content and not add to it.
    // The loop ends on End and on Failed alike; a caller that must tell them apart passes last.
    while ((result = source.read(piece)) == MediaSource::ReadResult::Data)
        pcm.append(piece.begin(), piece.end());
    if (last)
        *last = result;
    return pcm;
}

// One generated file: its name, which also becomes the test's name, the ffmpeg arguments that
// choose the codec, and the tag expected from formatTag.
struct FormatCase {
    const char* name;
    std::vector<std::string> codecArgs;
    uint32_t tag;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in
// failures instead of the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class MediaSourceFormats : public testing::TestWithParam<FormatCase> {};

// Every container and codec opens on its first audio stream, tells the wave
// tag that the decoder's format list is checked against, and decodes to about
// the PCM length its duration predicts.
TEST_P(MediaSourceFormats, TellsTagAndDecodesToTheDuration) {
    REQUIRE_FFMPEG();
    const FormatCase& c = GetParam();
    std::string path = audiofixtures::tone(c.name, 3, c.codecArgs);
    ASSERT_FALSE(path.empty());

    MediaSource source;
    ASSERT_EQ(source.open(path), 0);
    ASSERT_TRUE(source.hasAudioStream());
    EXPECT_EQ(source.formatTag(), c.tag);
    EXPECT_FALSE(source.isProtected());
    ASSERT_TRUE(source.duration().has_value());

    // The output is stereo at 44100 Hz whatever the source has, so the 48 kHz mono case also goes
    // through resampling and upmixing.
    ASSERT_EQ(source.startDecoding(2, 44100), 0);
    MediaSource::ReadResult last;
    std::string pcm = decodeAll(source, &last);
    EXPECT_EQ(last, MediaSource::ReadResult::End);
    // A frame is two channels of two bytes, so the output must not end inside a frame.
    EXPECT_EQ(pcm.size() % 4, 0u);
    // Durations count 100 ns units, 1e7 to the second, and the output runs at 44100 * 2 * 2 =
    // 176400 bytes a second. Three seconds are 30000000 units and 529200 bytes; the 3 % tolerance
    // then allows 15876 bytes, or 0.09 s, for the padding that lossy codecs add.
    double expected = double(*source.duration()) / 1e7 * 176400;
    EXPECT_NEAR(double(pcm.size()), expected, expected * 0.03) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MediaSourceFormats,
    testing::Values(FormatCase{"s16.wav", {"-c:a", "pcm_s16le"}, MediaSource::kTagPCM},
                    FormatCase{"s24-48k-mono.wav", {"-ac", "1", "-ar", "48000", "-c:a", "pcm_s24le"},
                               MediaSource::kTagPCM},
                    FormatCase{"u8.wav", {"-c:a", "pcm_u8"}, MediaSource::kTagPCM},
                    FormatCase{"f32.wav", {"-c:a", "pcm_f32le"}, MediaSource::kTagFloat},
                    FormatCase{"t.mp3", {"-c:a", "libmp3lame"}, MediaSource::kTagMP3},
                    FormatCase{"t.mp2", {"-c:a", "mp2"}, MediaSource::kTagMPEG},
                    FormatCase{"t.m4a", {"-c:a", "aac"}, MediaSource::kTagAAC},
                    FormatCase{"t.aac", {"-c:a", "aac", "-f", "adts"}, MediaSource::kTagAAC},
                    FormatCase{"t.wma", {"-c:a", "wmav2"}, MediaSource::kTagWMAudioV8},
                    FormatCase{"v1.wma", {"-c:a", "wmav1"}, 0x0160},
                    FormatCase{"t.ac3", {"-c:a", "ac3"}, 0x2000},
                    FormatCase{"t.flac", {"-c:a", "flac"}, 0xF1AC},
                    FormatCase{"alac.m4a", {"-c:a", "alac"}, 0}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        // Test names may hold only letters, digits and underscores, so "s24-48k-mono.wav" becomes
        // "s24_48k_mono_wav". Names must stay distinct after this replacement.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// For 44.1 kHz stereo sources nothing is resampled: the bytes are those of
// ffmpeg's own decoding.
TEST(MediaSource, DecodesTheSameBytesAsFfmpeg) {
    REQUIRE_FFMPEG();
    const std::vector<std::string> paths = audiofixtures::tones(
        {{"a.wav", 2, {"-c:a", "pcm_s16le"}}, {"a.mp3", 2, {"-c:a", "libmp3lame"}}, {"a.m4a", 2, {"-c:a", "aac"}}});
    // The loop below pairs paths and references by index, so both counts are asserted before it.
    ASSERT_EQ(paths.size(), 3u);
    const std::vector<std::string> references = audiofixtures::decodeWithFfmpeg(paths);
    ASSERT_EQ(references.size(), 3u);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& name = paths[i];
        MediaSource source;
        ASSERT_EQ(source.open(name), 0);
        ASSERT_EQ(source.startDecoding(2, 44100), 0);
        std::string pcm = decodeAll(source);
        const std::string& reference = references[i];
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(pcm.size(), reference.size()) << name;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both buffers, about 350 KB
        // each for two seconds.
        EXPECT_TRUE(pcm == reference) << name;
    }
}

TEST(MediaSource, WavDurationIsExactAndTheEndRepeats) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone("d.wav", 3, {"-c:a", "pcm_s16le"});
    MediaSource source;
    ASSERT_EQ(source.open(path), 0);
    EXPECT_EQ(source.duration(), 30000000);
    ASSERT_EQ(source.startDecoding(2, 44100), 0);
    EXPECT_EQ(decodeAll(source).size(), 529200u);
    // The vector starts filled so that its emptiness afterwards proves that read clears it at the
    // end of the stream.
    std::vector<uint8_t> piece{1, 2, 3};
    EXPECT_EQ(source.read(piece), MediaSource::ReadResult::End);
    EXPECT_EQ(source.read(piece), MediaSource::ReadResult::End);
    EXPECT_TRUE(piece.empty());
}

TEST(MediaSource, FilesThatDoNotOpen) {
    std::string empty = testsupport::rootPath("empty.mp3");
    testsupport::writeFile(empty, "");
    std::string junk = audiofixtures::junk("junk.mp3", 4096);

    // The cases are an empty path, a missing file, a file of no bytes, 4096 bytes of junk and the
    // test root itself.
    for (const std::string& path : {std::string(), testsupport::rootPath("missing.mp3"), empty, junk,
                                    testsupport::root()}) {
        MediaSource source;
        EXPECT_LT(source.open(path), 0) << path;
        EXPECT_FALSE(source.isOpen());
        EXPECT_FALSE(source.hasAudioStream());
        EXPECT_EQ(source.startDecoding(2, 44100) < 0, true);
        std::vector<uint8_t> piece;
        // After a failed open, read answers Failed and not End, so a caller cannot take the file
        // for an empty stream.
        EXPECT_EQ(source.read(piece), MediaSource::ReadResult::Failed);
    }
}

TEST(MediaSource, FileWithoutAudioOpensWithoutAStream) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::ffmpeg(
        "video.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x64:d=1", "-c:v", "mpeg4"});
    ASSERT_FALSE(path.empty());
    MediaSource source;
    ASSERT_EQ(source.open(path), 0);
    // A successful open does not promise audio: callers have to ask hasAudioStream, since the tag
    // is 0 here and is also 0 for the ALAC case above, which does decode.
    EXPECT_FALSE(source.hasAudioStream());
    EXPECT_EQ(source.formatTag(), 0u);
    EXPECT_LT(source.startDecoding(2, 44100), 0);
}

// Opening succeeds so that the tag can still be read and the caller can tell why the file does not
// play; the refusal comes from startDecoding.
TEST(MediaSource, ProtectedWaveTagIsToldAndDoesNotDecode) {
    std::string path = audiofixtures::wavWithTag("drm.wav", MediaSource::kTagDRM, 4096);
    MediaSource source;
    ASSERT_EQ(source.open(path), 0);
    ASSERT_TRUE(source.hasAudioStream());
    EXPECT_EQ(source.formatTag(), MediaSource::kTagDRM);
    EXPECT_LT(source.startDecoding(2, 44100), 0);
}

// The channel count and rate written into a WAV header, and whether both open and startDecoding
// should accept them.
struct ClaimCase {
    uint16_t channels;
    uint32_t sampleRate;
    bool opens;
};

// A header is outside input: a rate or channel count no real audio has makes
// the file unreadable before the resampler would allocate by it.
TEST(MediaSource, AFormatNoRealAudioHasDoesNotOpen) {
    // The cases sit on both sides of the limits: 768000 Hz opens and 768001 does not, 32 channels
    // open and 33 do not. A rate of 1 Hz is still accepted.
    const ClaimCase cases[] = {
        {1, 1090000000, false}, {2, 768001, false}, {33, 44100, false},
        {1, 768000, true},      {32, 8000, true},   {1, 1, true},
    };
    for (const ClaimCase& c : cases) {
        std::string path = audiofixtures::wavWithTag("claim.wav", MediaSource::kTagPCM, 78, c.channels, c.sampleRate);
        MediaSource source;
        EXPECT_EQ(source.open(path) == 0, c.opens) << c.channels << " channels at " << c.sampleRate;
        EXPECT_EQ(source.startDecoding(2, 44100) == 0, c.opens);
        if (!c.opens) {
            std::vector<uint8_t> piece;
            EXPECT_EQ(source.read(piece), MediaSource::ReadResult::Failed);
        }
    }
}

// A damaged container may claim any duration; one beyond a month is unknown,
// never a product that overflows.
TEST(MediaSource, AnAbsurdDurationIsUnknown) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone("long.mka", 1, {"-c:a", "pcm_s16le"});
    ASSERT_FALSE(path.empty());
    std::string content = testsupport::readFile(path);
    // The segment's Duration element: ID 0x4489, an 8-byte big-endian float.
    size_t at = content.find("\x44\x89\x88");
    ASSERT_NE(at, std::string::npos);
    // A month of 30 days is 2592000 s, so 3e6 is just beyond it and 2e6 within it. 1e12 s would be
    // 1e19 units of 100 ns, more than an int64_t holds (about 9.22e18).
    for (double seconds : {1e12, 3e6, 2e6}) {
        // Matroska counts the duration in timestamp ticks, which are one millisecond by default.
        double milliseconds = seconds * 1000;
        uint64_t bits;
        std::memcpy(&bits, &milliseconds, sizeof bits);
        // The most significant byte goes first: i = 0 takes bits 56 to 63 and i = 7 the lowest
        // eight.
        for (int i = 0; i < 8; ++i)
            content[at + 3 + i] = char(bits >> (56 - 8 * i));
        testsupport::writeFile(path, content);
        MediaSource source;
        ASSERT_EQ(source.open(path), 0);
        if (seconds > 30 * 24 * 3600)
            EXPECT_FALSE(source.duration().has_value()) << seconds;
        else
            EXPECT_EQ(source.duration(), std::optional<int64_t>(int64_t(seconds) * 10000000)) << seconds;
    }
}

// A file's content never makes the source open anything but plain local files.
TEST(MediaSource, OpensOnlyLocalFiles) {
    std::string playlist = testsupport::rootPath("list.mp3");
    testsupport::writeFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n"
                                     "#EXT-X-ENDLIST\n");
    MediaSource source;
    // Either outcome will do, a refusal or an open without audio, as long as the address inside
    // the playlist yields no stream.
    EXPECT_TRUE(source.open(playlist) < 0 || !source.hasAudioStream());
    EXPECT_LT(source.open("http://127.0.0.1:9/a.mp3"), 0);
}

TEST(MediaSource, ReadsTags) {
    REQUIRE_FFMPEG();
    const std::vector<std::string> tags = {"-metadata", "title=Tïtle", "-metadata", "artist=Art",
                                           "-metadata", "album=Alb", "-metadata", "album_artist=AlbArt"};
    // The three containers store tags in different ways, yet the same lower-case keys must find
    // them in each.
    for (const auto& [name, codec] : {std::pair<std::string, std::string>{"t.mp3", "libmp3lame"},
                                      {"t.m4a", "aac"},
                                      {"t.wma", "wmav2"}}) {
        std::vector<std::string> args = {"-c:a", codec};
        args.insert(args.end(), tags.begin(), tags.end());
        std::string path = audiofixtures::tone(name, 1, args);
        ASSERT_FALSE(path.empty());
        MediaSource source;
        ASSERT_EQ(source.open(path), 0) << name;
        using Values = std::vector<std::string>;
        EXPECT_EQ(source.tag("title"), Values{"Tïtle"}) << name;
        EXPECT_EQ(source.tag("artist"), Values{"Art"}) << name;
        EXPECT_EQ(source.tag("album"), Values{"Alb"}) << name;
        EXPECT_EQ(source.tag("album_artist"), Values{"AlbArt"}) << name;
        // An absent tag is nullopt, not an empty list.
        EXPECT_EQ(source.tag("composer"), std::nullopt) << name;
        // Decoding keeps the tags the header gave.
        ASSERT_EQ(source.startDecoding(2, 44100), 0) << name;
        std::vector<uint8_t> pcm;
        // The whole stream is read because the tags are asked for again after the last packet.
        while (source.read(pcm) == MediaSource::ReadResult::Data) {
        }
        EXPECT_EQ(source.tag("title"), Values{"Tïtle"}) << name;
    }
    MediaSource missing;
    EXPECT_LT(missing.open(testsupport::rootPath("missing.mp3")), 0);
    EXPECT_EQ(missing.tag("title"), std::nullopt);
}

}  // namespace
