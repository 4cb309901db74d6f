/*
 * Decodes generated files through the PCM stream and checks the format, length, position and bytes
 * it reports. Two parameter tables list the sources that must open and those that must not, and
 * single tests cover undecodable files, sample boundaries and reopening. A stream has to be opened
 * before it is read: a read gives -1 without a successful open and 0 at the end of the data.
 */
#include "music/audio/MVPCMDecoder.h"
#include "music/audio/MVPCMInputStream.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave only the helper and the test would go on.
#define REQUIRE_FFMPEG()                                                  \
    if (!audiofixtures::have("ffmpeg") || !audiofixtures::have("ffprobe")) \
        GTEST_SKIP() << "ffmpeg is not installed";

const Music::PCM::Format kFormat{2, 44100};

std::shared_ptr<MVPCMInputStream> streamOf(const std::string& path) {
    return MVPCMInputStream::create(std::make_shared<MVPCMDecoder>(path, kFormat));
}

// The returned bytes look alike after a clean end and after a failure. The last count tells them
// apart, 0 for the end and negative for a failure, so a caller that cares must pass a pointer.
std::string readAll(MV::InputStream& stream, int size, int* last = nullptr) {
    std::string out;
    std::string buffer(static_cast<size_t>(size), '\0');
    int count;
    while ((count = stream.read(buffer.data(), size)) > 0)
        out.append(buffer.data(), static_cast<size_t>(count));
    if (last)
        *last = count;
    return out;
}

// The name serves both as the file name given to the fixture and as the base of the test's name.
struct Source {
    const char* name;
    std::vector<std::string> codecArgs;
};

// GoogleTest finds this overload by the parameter's type and prints the name in its messages
// instead of raw bytes.
void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

// GoogleTest accepts only letters, digits and underscores here, so "s24-48k-mono.wav" becomes
// "s24_48k_mono_wav". Names must still differ after the replacement. The cast matters because
// isalnum is undefined for negative char values.
std::string paramName(const testing::TestParamInfo<Source>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class AcceptedSource : public testing::TestWithParam<Source> {};

// Each accepted source decodes to 16-bit stereo 44.1 kHz PCM of about the
// length its duration predicts (duration x 176400, truncated).
TEST_P(AcceptedSource, DecodesToTheLengthOfItsDuration) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone(GetParam().name, 3, GetParam().codecArgs);
    ASSERT_FALSE(path.empty());
    // The duration is measured, not assumed to be 3 seconds, since a lossy encoder may pad the
    // sound.
    double seconds = audiofixtures::probeDuration(path);
    ASSERT_GT(seconds, 0);

    auto stream = streamOf(path);
    ASSERT_TRUE(stream->open());
    EXPECT_EQ(stream->encoding(), Music::AudioInputStream::PCM);
    EXPECT_EQ(stream->format().channels, 2);
    EXPECT_EQ(stream->format().sampleRate, 44100);
    // 176400 is 44100 frames of 2 channels of 2 bytes, so exactly 3 seconds would give 529200. The
    // tolerance of 4 bytes is one stereo frame.
    EXPECT_NEAR(double(stream->length()), std::floor(seconds * 176400), 4);

    // Starts at a value that would fail the check below, so a 0 proves that readAll stored the
    // final count.
    int last = 1;
    std::string pcm = readAll(*stream, 65536, &last);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(pcm.size() % 4, 0u);
    // The length is computed from the duration and the decoded size may differ from it. For 3
    // seconds, 3 percent is 15876 bytes, less than a tenth of a second.
    EXPECT_NEAR(double(pcm.size()), double(stream->length()), stream->length() * 0.03);
    EXPECT_EQ(stream->position(), static_cast<int>(pcm.size()));
}

INSTANTIATE_TEST_SUITE_P(Formats, AcceptedSource,
                         testing::Values(Source{"s16.wav", {"-c:a", "pcm_s16le"}},
                                         Source{"s24-48k-mono.wav", {"-ac", "1", "-ar", "48000", "-c:a", "pcm_s24le"}},
                                         Source{"t.mp3", {"-c:a", "libmp3lame"}},
                                         Source{"t.m4a", {"-c:a", "aac"}},
                                         Source{"adts.aac", {"-c:a", "aac", "-f", "adts"}},
                                         Source{"t.mp2", {"-c:a", "mp2"}},
                                         Source{"t.wma", {"-c:a", "wmav2"}}),
                         paramName);

class RefusedSource : public testing::TestWithParam<Source> {};

// Formats whose first audio stream is not on the decoder's list do not open,
// even where ffmpeg could decode them.
TEST_P(RefusedSource, DoesNotOpen) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone(GetParam().name, 1, GetParam().codecArgs);
    ASSERT_FALSE(path.empty());
    auto stream = streamOf(path);
    EXPECT_FALSE(stream->open());
    EXPECT_EQ(stream->length(), 0);
    EXPECT_EQ(stream->position(), 0);
    char buffer[16];
    // The read gives -1 rather than 0, so a refused file cannot be mistaken for an empty track.
    EXPECT_EQ(stream->read(buffer, sizeof(buffer)), -1);
}

// Several of these share an extension with an accepted source, such as alac.m4a with t.m4a and
// v1.wma with t.wma, so a decoder that went by the extension would fail here.
INSTANTIATE_TEST_SUITE_P(Formats, RefusedSource,
                         testing::Values(Source{"t.flac", {"-c:a", "flac"}}, Source{"alac.m4a", {"-c:a", "alac"}},
                                         Source{"f32.wav", {"-c:a", "pcm_f32le"}}, Source{"t.ac3", {"-c:a", "ac3"}},
                                         Source{"v1.wma", {"-c:a", "wmav1"}}),
                         paramName);

TEST(MVPCMDecoder, FilesThatCannotBeDecoded) {
    std::string empty = testsupport::rootPath("empty.mp3");
    testsupport::writeFile(empty, "");
    std::vector<std::string> paths = {testsupport::rootPath("missing.mp3"), empty,
                                      audiofixtures::junk("junk.mp3", 4096),
                                      audiofixtures::wavWithTag("protected.wav", 9, 4096)};
    // The other paths are tested even where ffmpeg is missing; only the file without sound depends
    // on it.
    if (audiofixtures::have("ffmpeg"))
        paths.push_back(audiofixtures::ffmpeg("video.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x64:d=1", "-c:v", "mpeg4"}));
    for (const std::string& path : paths) {
        auto stream = streamOf(path);
        EXPECT_FALSE(stream->open()) << path;
        char buffer[16];
        EXPECT_EQ(stream->read(buffer, sizeof(buffer)), -1) << path;
    }
}

// Decoded samples are handed out piece by piece, never two in one read.
TEST(MVPCMDecoder, ReadsNeverSpanTwoSamples) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone("t.mp3", 1, {"-c:a", "libmp3lame"});
    auto stream = streamOf(path);
    EXPECT_EQ(stream->length(), 0) << "a stream never opened computes nothing";
    ASSERT_TRUE(stream->open());

    char buffer[65536];
    // Asking for one byte makes the decoder fetch a whole sample, and position() then reveals its
    // size. With a sample of 4608 bytes, the position would be 4608 and the next read would give
    // 4607, however large the buffer.
    ASSERT_EQ(stream->read(buffer, 1), 1);
    const int firstSample = stream->position();
    EXPECT_GT(firstSample, 1) << "position counts the whole first sample";
    EXPECT_EQ(stream->read(buffer, sizeof(buffer)), firstSample - 1) << "only the rest of the sample";
    EXPECT_EQ(stream->position(), firstSample);
    EXPECT_GT(stream->read(buffer, sizeof(buffer)), 0);
    EXPECT_GT(stream->position(), firstSample);

    readAll(*stream, sizeof(buffer));
    EXPECT_EQ(stream->read(buffer, sizeof(buffer)), 0) << "the end repeats";
    EXPECT_EQ(stream->read(buffer, sizeof(buffer)), 0);

    stream->close();
    EXPECT_EQ(stream->position(), 0);
}

// Opening again starts over, and the bytes are those of ffmpeg's decoding.
TEST(MVPCMDecoder, ReopenStartsOverWithTheSameBytesAsFfmpeg) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone("t.m4a", 2, {"-c:a", "aac"});
    std::string reference = audiofixtures::decodeWithFfmpeg(path);
    ASSERT_FALSE(reference.empty());
    auto stream = streamOf(path);
    // The second round opens the stream at its end without closing it, so open() itself has to
    // rewind. 4096 is a whole number of 4-byte frames, while 333 is 83 frames and 1 byte, so those
    // reads also cut through frames.
    for (int size : {4096, 333}) {
        ASSERT_TRUE(stream->open());
        std::string pcm = readAll(*stream, size);
        EXPECT_EQ(pcm.size(), reference.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long binary strings.
        EXPECT_TRUE(pcm == reference) << "reads of " << size;
    }
}

TEST(MVPCMDecoder, EmptyDecoderGivesNoStream) {
    EXPECT_EQ(MVPCMInputStream::create(nullptr), nullptr);
}

}  // namespace
