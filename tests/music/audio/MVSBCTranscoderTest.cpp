/*
 * Checks the way from 16-bit PCM to SBC frames, through the transcoder that pulls from a source
 * stream and through the encoder on its own. A transcoder is given its source, opened, and read
 * until 0 marks the end or a negative count marks a failure. The tests hold the output to whole
 * frames, make sure failures are not taken for the end, and compare the bytes with those of
 * sbcenc. Generated tones and a fake source with adjustable piece sizes and failures supply the
 * input.
 */
#include "music/audio/MVSBCEncoder.h"
#include "music/audio/MVSBCTranscoder.h"
#include "music/audio/MVSBCTranscoderProxy.h"

#include "tests/music/audio/FakePCMStream.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// The default settings make 117 bytes of SBC from 512 bytes of PCM, the figures used throughout
// the transcoder tests.
const MVSBCSettings kWatchSettings{};

// The proxy takes ownership of the transcoder. It has no source yet, and open() fails until
// setSource() has supplied one.
std::shared_ptr<MVSBCTranscoderProxy> makeTranscoder(const MVSBCSettings& settings = kWatchSettings) {
    return MVSBCTranscoderProxy::create(std::make_unique<MVSBCTranscoder>(settings));
}

// A stereo tone as 16-bit PCM, so the encoder has something to say.
std::string tonePCM(size_t bytes) {
    std::string pcm(bytes, '\0');
    // Dividing by 4 in integers gives both channels of a frame the same value: offsets 4 and 6 are
    // both sample 1. An odd last byte stays zero.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        int16_t value = static_cast<int16_t>(10000 * std::sin(double(i / 4) * 2 * M_PI * 440 / 44100));
        // The low byte goes first, as little-endian PCM requires.
        pcm[i] = static_cast<char>(value & 0xFF);
        pcm[i + 1] = static_cast<char>((value >> 8) & 0xFF);
    }
    return pcm;
}

// Reads until the end (or a failure, which makes the result "failed").
std::string readAll(Music::SBC::Transcoder& stream, int size, bool* failed = nullptr) {
    std::string out;
    std::string buffer(static_cast<size_t>(size), '\0');
    int count;
    while ((count = stream.read(buffer.data(), size)) > 0)
        out.append(buffer.data(), static_cast<size_t>(count));
    if (failed)
        *failed = count < 0;
    return out;
}

struct SizeCase {
    size_t pcmBytes;
    size_t pieceSize;
    int readSize;
    size_t sbcBytes;
};

// Only whole frames of PCM are encoded: 117 bytes per 512, the tail dropped,
// however the source delivers and the consumer reads.
TEST(MVSBCTranscoder, EmitsOneFramePerWholeFrameOfPCM) {
    // For example, 1000 bytes hold one frame and the other 488 are dropped, while 512 * 3 + 100
    // bytes give 351 bytes of SBC. The piece sizes of 100 and 4096 and the read sizes of 50 and
    // 4096 do not line up with frames of 512 and 117.
    const SizeCase cases[] = {
        {1000, 0, 4096, 117},
        {512 * 1000, 4608, 16384, 117 * 1000},
        {512 * 1000 + 511, 4096, 65536, 117 * 1000},
        {0, 0, 4096, 0},
        {511, 0, 4096, 0},
        {512 * 3 + 100, 100, 50, 117 * 3},
        {512 * 300, 0, 117, 117 * 300},
    };
    for (const SizeCase& c : cases) {
        auto source = std::make_shared<FakePCMStream>(tonePCM(c.pcmBytes));
        source->pieceSize = c.pieceSize;
        auto transcoder = makeTranscoder();
        transcoder->setSource(source);
        ASSERT_TRUE(transcoder->open());
        // Starts as true, so the check below passes only if readAll has stored its result.
        bool failed = true;
        std::string sbc = readAll(*transcoder, c.readSize, &failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(sbc.size(), c.sbcBytes) << c.pcmBytes << " bytes in pieces of " << c.pieceSize;
        EXPECT_EQ(transcoder->position(), static_cast<int>(c.sbcBytes));
        // Frames have a fixed length, so a header must stand at each multiple of 117. 9C is the
        // SBC sync byte, and the two bytes after it carry the coding parameters, which stay the
        // same throughout the stream.
        for (size_t frame = 0; frame < sbc.size(); frame += 117)
            ASSERT_EQ(sbc.substr(frame, 3), "\x9C\xBF\x34") << "frame at " << frame;
        // For the cases without output sbc is empty; sbc[0] is then the terminating null, which is
        // valid to refer to.
        EXPECT_EQ(transcoder->read(&sbc[0], 1), 0) << "the end repeats";
    }
}

TEST(MVSBCTranscoder, ReadOfOneByteKeepsTheRestOfTheFramePending) {
    auto source = std::make_shared<FakePCMStream>(tonePCM(512));
    auto transcoder = makeTranscoder();
    transcoder->setSource(source);
    ASSERT_TRUE(transcoder->open());
    char buffer[512];
    ASSERT_EQ(transcoder->read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '\x9C');
    int readsSoFar = source->reads;
    EXPECT_EQ(transcoder->read(buffer, 512), 116);
    // After the 116 pending bytes the buffer still has room, so the same call asks the source
    // again and meets its end. It still returns the 116 bytes; the 0 comes with the next call.
    EXPECT_EQ(source->reads, readsSoFar + 1) << "one more read to find the end";
    EXPECT_EQ(transcoder->read(buffer, 512), 0);
}

TEST(MVSBCTranscoder, FailuresOfTheSource) {
    char buffer[256];
    auto withoutSource = makeTranscoder();
    EXPECT_FALSE(withoutSource->open());
    EXPECT_EQ(withoutSource->read(buffer, sizeof(buffer)), -1);

    auto refusing = std::make_shared<FakePCMStream>(tonePCM(4096));
    refusing->opens = false;
    auto transcoder = makeTranscoder();
    transcoder->setSource(refusing);
    EXPECT_FALSE(transcoder->open());

    auto failing = std::make_shared<FakePCMStream>(tonePCM(65536));
    failing->pieceSize = 1000;
    // The source delivers some PCM before it fails, so the transcoder must report the failure in
    // the middle of a track and not turn it into an end.
    failing->failingRead = 3;
    transcoder = makeTranscoder();
    transcoder->setSource(failing);
    ASSERT_TRUE(transcoder->open());
    bool failed = false;
    readAll(*transcoder, 100, &failed);
    EXPECT_TRUE(failed);

    EXPECT_EQ(MVSBCTranscoderProxy::create(nullptr), nullptr);
}

// An encoder that fails must fail the stream rather than end it early, or a
// truncated track would be uploaded as complete.
TEST(MVSBCTranscoder, EncoderFailureFailsTheStream) {
    MVSBCSettings refused;
    refused.channelMode = 0;
    refused.bitpool = 200;  // above what a mono frame can carry
    auto source = std::make_shared<FakePCMStream>(tonePCM(512 * 50));
    auto transcoder = makeTranscoder(refused);
    transcoder->setSource(source);
    // Opening succeeds even with these settings; the encoder's refusal shows only at the first
    // read.
    ASSERT_TRUE(transcoder->open());
    char buffer[4096];
    EXPECT_EQ(transcoder->read(buffer, sizeof(buffer)), -1);
}

// The frame arithmetic agrees with what the encoder actually writes.
TEST(MVSBCEncoder, FrameSizesMatchTheEncodedFrames) {
    struct Case {
        MVSBCSettings settings;
        int64_t frameLength;
        int64_t pcmBytesPerFrame;
    };
    // By the SBC frame layout, 16 blocks of 8 subbands at bitpool 52 in joint stereo take 4 header
    // bytes, 8 of scale factors and (8 + 16 * 52) / 8 = 105 of samples, together 117. Plain stereo
    // saves the 8 joint bits and takes 116. The PCM side is 16 * 8 samples of 2 channels of 2
    // bytes, 512. Sample bits are rounded up to whole bytes, as in the 39-byte case: 4 + 4 + 31,
    // from 244 bits.
    const Case cases[] = {
        {MVSBCSettings{}, 117, 512},
        {MVSBCSettings{2, 3, 2, 1, 1, 52}, 116, 512},
        {MVSBCSettings{2, 3, 1, 1, 1, 52}, 220, 512},
        {MVSBCSettings{2, 3, 0, 1, 1, 52}, 112, 256},
        {MVSBCSettings{3, 1, 3, 0, 0, 30}, 39, 128},
        {MVSBCSettings{1, 0, 3, 1, 1, 35}, 31, 128},
        {MVSBCSettings{0, 2, 2, 1, 0, 20}, 38, 192},
    };
    for (const Case& c : cases) {
        MVSBCEncoder encoder;
        ASSERT_TRUE(encoder.setup(c.settings));
        EXPECT_EQ(encoder.frameLength(), c.frameLength);
        EXPECT_EQ(encoder.pcmBytesPerFrame(), c.pcmBytesPerFrame);
        // The 7 extra bytes are less than a frame in each case, so the encoder must leave them out
        // of the consumed count.
        std::string pcm = tonePCM(static_cast<size_t>(c.pcmBytesPerFrame) * 20 + 7);
        std::vector<uint8_t> bytes(pcm.begin(), pcm.end());
        int64_t consumed = 0;
        // Starts as an error, so a 0 afterwards proves that encodeFrames has set it.
        int error = -1;
        std::vector<uint8_t> frames = encoder.encodeFrames(bytes, consumed, error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(consumed, c.pcmBytesPerFrame * 20);
        EXPECT_EQ(static_cast<int64_t>(frames.size()), c.frameLength * 20);
    }
}

// The stream is byte for byte what the reference command-line encoder makes of
// the same PCM, and decodes back to the whole frames of it.
TEST(MVSBCTranscoder, MatchesSbcencAndDecodesBack) {
    for (const char* program : {"ffmpeg", "sbcenc", "sbcdec"}) {
        if (!audiofixtures::have(program))
            GTEST_SKIP() << program << " is not installed";
    }
    // The two channels carry different pitches, 440 and 660 Hz, so swapped or merged channels
    // would change the result. The AU file holds big-endian samples for sbcenc.
    std::string au = audiofixtures::ffmpeg(
        "tone.au", {"-f", "lavfi", "-i", "sine=f=440:sample_rate=44100:d=2.3", "-f", "lavfi", "-i",
                    "sine=f=660:sample_rate=44100:d=2.3", "-filter_complex", "amerge", "-c:a", "pcm_s16be"});
    // Made from the AU file just written, so that both encoders get the same samples, here in the
    // little-endian order the transcoder is fed.
    std::string raw = audiofixtures::ffmpeg("tone.raw", {"-i", testsupport::rootPath("tone.au"), "-f", "s16le"});
    ASSERT_FALSE(au.empty());
    ASSERT_FALSE(raw.empty());
    std::string pcm = testsupport::readFile(raw);
    // These options must describe the same coding as the default settings, with 8 subbands, 16
    // blocks, bitpool 52 and joint stereo, or the byte comparison cannot hold.
    std::string reference = audiofixtures::capture({"sbcenc", "-s", "8", "-B", "16", "-b", "52", "-j", "-S", au});
    ASSERT_FALSE(reference.empty());

    auto source = std::make_shared<FakePCMStream>(pcm);
    source->pieceSize = 4608;
    auto transcoder = makeTranscoder();
    transcoder->setSource(source);
    // The second pass reopens the same transcoder and source, and would differ from the reference
    // if PCM or encoded bytes were left over from the first.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(transcoder->open());
        std::string sbc = readAll(*transcoder, 16384);
        transcoder->close();
        EXPECT_EQ(sbc.size(), 117 * (pcm.size() / 512));
        EXPECT_TRUE(sbc == reference) << "pass " << pass;

        std::string sbcPath = testsupport::rootPath("out.sbc");
        testsupport::writeFile(sbcPath, sbc);
        std::string decodedAu = testsupport::rootPath("back.au");
        ASSERT_EQ(audiofixtures::run({"sbcdec", "-f", decodedAu, sbcPath}), 0);
        std::string decoded = testsupport::readFile(decodedAu);
        // An AU header has at least 24 bytes, and this must hold before bytes 4 to 7 are indexed.
        ASSERT_GE(decoded.size(), 24u);
        // Bytes 4 to 7 of an AU file give the offset of the sound data, high byte first. The
        // header may be longer than 24 bytes, so its size is read and not assumed.
        uint32_t headerSize = (uint8_t(decoded[4]) << 24) | (uint8_t(decoded[5]) << 16) |
                              (uint8_t(decoded[6]) << 8) | uint8_t(decoded[7]);
        // The integer division leaves out the PCM after the last whole frame, which was not
        // encoded.
        EXPECT_EQ(decoded.size() - headerSize, 512 * (pcm.size() / 512));
    }
    // One opening per pass shows that reopening the transcoder also reopens its source.
    EXPECT_EQ(source->opened, 2);
}

}  // namespace
