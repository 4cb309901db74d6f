/*
 * Checks how audio files are probed, decoded and turned into SBC, and how a provider caches the
 * readers it makes. The file tests generate short tones with ffmpeg, damage or rename some, and
 * compare a reader's error, duration and SBC size with ffprobe or with a full open of the same
 * file. One test runs the whole chain: a first PCM stream is analyzed, the resulting converter
 * reads a second one, and the transcoder reads the converter. The cache tests need no audio:
 * CountingProvider hands out stub readers and counts its calls, so that pointer identity and
 * counts show when a reader was reused or built anew.
 */
#include "music/audio/EmptyReplayGainAnalyzer.h"
#include "music/audio/MP3GainAnalizer.h"
#include "music/audio/MVPCMDecoder.h"
#include "music/audio/MVTrackReader.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/audio/PCMInputStream.h"
#include "music/audio/ReplayGainConverter.h"
#include "music/audio/SBCTranscoder.h"
#include "platform/media/MediaSource.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so in a helper it would
// leave only the helper and the test would run on.
#define REQUIRE_FFMPEG()                                                  \
    if (!audiofixtures::have("ffmpeg") || !audiofixtures::have("ffprobe")) \
        GTEST_SKIP() << "ffmpeg is not installed";

using Music::TrackReader;

// ffprobe prints the duration rounded to microseconds; the epsilon keeps a
// product like 2.042 x 1000 from truncating to 2041.
int64_t truncated(double value) {
    return static_cast<int64_t>(std::floor(value + 1e-6));
}

// Each whole 512 bytes of PCM become one SBC frame of 117 bytes, and a rest is dropped. At 176400
// bytes a second (44100 frames of 4 bytes), 2 s are 352800 bytes, 689 whole blocks and so 80613
// bytes of SBC.
int64_t expectedSbcSize(double seconds) {
    return 117 * (truncated(seconds * 176400) / 512);
}

// The probe sorts files into readable ones (with their SBC size and content
// key), unsupported ones and ones that fail to set up.
TEST(MVTrackReader, ProbesFiles) {
    REQUIRE_FFMPEG();
    struct Case {
        std::string path;
        int error;
    };
    // The cases below pick these files by index, so the order here matters: the first six are
    // readable, the last three are not.
    const std::vector<std::string> tones = audiofixtures::tones({
        {"t.wav", 2, {"-c:a", "pcm_s16le"}},
        {"t.mp3", 2, {"-c:a", "libmp3lame"}},
        {"t.m4a", 2, {"-c:a", "aac"}},
        {"t.wma", 2, {"-c:a", "wmav2"}},
        {"t.mp2", 2, {"-c:a", "mp2"}},
        {"t.aac", 2, {"-c:a", "aac", "-f", "adts"}},
        {"t.flac", 1, {"-c:a", "flac"}},
        {"t.ac3", 1, {"-c:a", "ac3"}},
        {"f32.wav", 1, {"-c:a", "pcm_f32le"}},
    });
    // Stops the test before a short list is indexed out of range.
    ASSERT_EQ(tones.size(), 9u);
    // The bytes are those of t.m4a, which probes as Ok, so only the name can make this copy
    // Unsupported.
    std::string m4p = testsupport::rootPath("copy.M4P");
    std::filesystem::copy_file(tones[2], m4p);
    std::string empty = testsupport::rootPath("empty.mp3");
    testsupport::writeFile(empty, "");
    const Case cases[] = {
        {tones[0], TrackReader::Ok},
        {tones[1], TrackReader::Ok},
        {tones[2], TrackReader::Ok},
        {tones[3], TrackReader::Ok},
        {tones[4], TrackReader::Ok},
        {tones[5], TrackReader::Ok},
        {m4p, TrackReader::Unsupported},
        {audiofixtures::wavWithTag("protected.wav", 9, 4096), TrackReader::Unsupported},
        {tones[6], TrackReader::SetupFailed},
        {tones[7], TrackReader::SetupFailed},
        {tones[8], TrackReader::SetupFailed},
        {audiofixtures::junk("junk.mp3", 4096), TrackReader::SetupFailed},
        {empty, TrackReader::SetupFailed},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty());
        // A path that is not empty gives a reader even when the file can't be used; the reason is
        // then in error(). Only the empty path, checked at the end, gives no reader at all.
        std::shared_ptr<MVTrackReader> reader = MVTrackReader::create(nullptr, c.path);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->error(), c.error) << c.path;
        if (c.error == TrackReader::Ok) {
            double seconds = audiofixtures::probeDuration(c.path);
            EXPECT_EQ(reader->sbcSize(), expectedSbcSize(seconds)) << c.path;
            EXPECT_EQ(reader->durationMs(), truncated(seconds * 1000)) << c.path;
            // The content key is the MD5 of the whole file, tags and headers included.
            EXPECT_EQ(reader->contentKey(), audiofixtures::md5sum(c.path)) << c.path;
        } else {
            EXPECT_EQ(reader->sbcSize(), 0) << c.path;
            EXPECT_EQ(reader->contentKey(), "") << c.path;
        }
    }
    EXPECT_EQ(MVTrackReader::create(nullptr, ""), nullptr);
}

// A copy of the file's first bytes, as a copy that broke off leaves it.
std::string truncatedCopy(const std::string& path, const std::string& name, size_t bytes) {
    // substr stops at the end of the data, so a file shorter than the limit is copied whole.
    const std::string copy = testsupport::rootPath(name);
    testsupport::writeFile(copy, testsupport::readFile(path).substr(0, bytes));
    return copy;
}

// copy_file throws if the target exists, so each name can be used only once under the same root.
std::string renamedCopy(const std::string& path, const std::string& name) {
    const std::string copy = testsupport::rootPath(name);
    std::filesystem::copy_file(path, copy);
    return copy;
}

// The probe reads only a file's header where that tells the type and the
// duration. Broken-off and misnamed files of every format, and files whose
// header leaves something to the packets, get the error they always got, and
// the duration, SBC size and tags that opening the file to decode it finds.
TEST(MVTrackReader, DamagedAndMisnamedFilesProbeAsWhenTheirStreamsAreRead) {
    REQUIRE_FFMPEG();
    const std::vector<std::string> tones = audiofixtures::tones({
        {"t.mp3", 3, {"-c:a", "libmp3lame", "-metadata", "title=Song"}},
        {"t.m4a", 3, {"-c:a", "aac", "-metadata", "title=Song"}},
        {"t.flac", 3, {"-c:a", "flac", "-metadata", "title=Song"}},
        {"t.wav", 3, {"-c:a", "pcm_s16le", "-metadata", "title=Song"}},
        {"cbr.mp3", 3, {"-c:a", "libmp3lame", "-write_xing", "0"}},
        {"t.ac3", 3, {"-c:a", "ac3"}},
    });
    ASSERT_EQ(tones.size(), 6u);
    const std::string &mp3 = tones[0], &m4a = tones[1], &flac = tones[2], &wav = tones[3];
    // Two inputs, a 2 s sine and a red 32x32 picture, are both mapped into the output, the picture
    // as a single MJPEG frame marked as cover art. A cover adds a video stream that must not
    // disturb the probe of the audio.
    const std::vector<std::string> coverArgs = {"-f", "lavfi", "-i", "sine=d=2", "-f", "lavfi", "-i",
                                                "color=red:s=32x32:d=1", "-map", "0", "-map", "1", "-frames:v", "1",
                                                "-c:v", "mjpeg", "-disposition:v", "attached_pic"};
    std::vector<std::string> mp3Cover = coverArgs, m4aCover = coverArgs;
    // Appended after both inputs, so these options apply to the output file.
    mp3Cover.insert(mp3Cover.end(), {"-c:a", "libmp3lame", "-id3v2_version", "3"});
    m4aCover.insert(m4aCover.end(), {"-c:a", "aac"});
    // AC3 frames under a WAV header that calls them 16-bit PCM.
    const std::string ac3 = testsupport::readFile(tones[5]);
    const std::string pcmLabelled = audiofixtures::wavWithTag("ac3-as-pcm.wav", 1, static_cast<uint32_t>(ac3.size()));
    std::string labelled = testsupport::readFile(pcmLabelled);
    // The audio data must be the last part of the file: its final ac3.size() bytes are
    // overwritten, while the header and the file's length stay as they were.
    labelled.replace(labelled.size() - ac3.size(), ac3.size(), ac3);
    testsupport::writeFile(pcmLabelled, labelled);

    struct Case {
        std::string path;
        int error;
    };
    // Content decides and not the name: an MP3 called .m4a is readable, while a FLAC called .wav
    // fails as a FLAC does. A cut MP3 or WAV still probes as Ok, even with little more than its
    // header left, but a cut M4A or FLAC fails.
    const Case cases[] = {
        {truncatedCopy(mp3, "half.mp3", 24000), TrackReader::Ok},
        {truncatedCopy(mp3, "header.mp3", 700), TrackReader::Ok},
        {truncatedCopy(m4a, "half.m4a", 24000), TrackReader::SetupFailed},
        {truncatedCopy(flac, "half.flac", 60000), TrackReader::SetupFailed},
        {truncatedCopy(flac, "header.flac", 200), TrackReader::SetupFailed},
        {truncatedCopy(wav, "half.wav", 264600), TrackReader::Ok},
        {truncatedCopy(wav, "header.wav", 100), TrackReader::Ok},
        {renamedCopy(mp3, "mp3.m4a"), TrackReader::Ok},
        {renamedCopy(m4a, "m4a.mp3"), TrackReader::Ok},
        {renamedCopy(flac, "flac.wav"), TrackReader::SetupFailed},
        {renamedCopy(wav, "wav.flac"), TrackReader::Ok},
        {pcmLabelled, TrackReader::SetupFailed},
        {tones[4], TrackReader::Ok},
        {audiofixtures::ffmpeg("cover.mp3", mp3Cover), TrackReader::Ok},
        {audiofixtures::ffmpeg("cover.m4a", m4aCover), TrackReader::Ok},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty());
        const std::shared_ptr<MVTrackReader> reader = MVTrackReader::create(nullptr, c.path);
        EXPECT_EQ(reader->error(), c.error) << c.path;

        // Opens the file a second time, independently of the reader, to get the values the probe
        // must match. This is done for the failing files as well, since their duration and title
        // are compared too.
        platform::MediaSource opened;
        int64_t durationMs = -1;
        std::string title;
        if (opened.open(c.path) == 0) {
            // The division turns units of 100 ns into milliseconds: 30,000,000 becomes 3000. A
            // file that opens without a duration counts as 0, one that doesn't open keeps the -1.
            durationMs = opened.duration() ? *opened.duration() / 10000 : 0;
            // The fallback holds one empty string, so front() has an element to return when there
            // is no title.
            title = opened.tag(MVTrackReader::kTitle).value_or(std::vector<std::string>{""}).front();
        }
        EXPECT_EQ(reader->durationMs(), durationMs) << c.path;
        EXPECT_EQ(MVTrackReader::titleFromProperties(*reader), title) << c.path;
        if (c.error == TrackReader::Ok) {
            // The decoder's length in bytes of 16-bit stereo at 44100 Hz gives the size by the
            // same rule as expectedSbcSize, but without going through a rounded duration.
            MVPCMDecoder decoder(c.path, {2, 44100});
            ASSERT_TRUE(decoder.open()) << c.path;
            EXPECT_EQ(reader->sbcSize(), int64_t(117) * int64_t(decoder.length() / 512)) << c.path;
        }
    }
}

// A track longer than 2^32 bytes of PCM (about 6.7 hours) keeps its whole SBC
// size. The file is a short MP3 whose header claims a million frames.
TEST(MVTrackReader, SbcSizeOfAVeryLongTrackDoesNotWrap) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone("long.mp3", 2, {"-c:a", "libmp3lame", "-b:a", "128k"});
    std::string bytes = testsupport::readFile(path);
    // LAME marks the header frame of a constant bitrate file with "Info". Four bytes of flags
    // follow, then the frame count if the lowest flag bit is set.
    size_t tag = bytes.find("Info");
    ASSERT_NE(tag, std::string::npos);
    ASSERT_TRUE(bytes[tag + 7] & 1) << "the header carries a frame count";
    const uint32_t frames = 1000000;
    // The count is stored with its highest byte first: 1,000,000 is 0x000F4240, written as 00 0F
    // 42 40.
    for (int i = 0; i < 4; ++i)
        bytes[tag + 8 + i] = static_cast<char>((frames >> (24 - 8 * i)) & 0xFF);
    testsupport::writeFile(path, bytes);

    std::shared_ptr<MVTrackReader> reader = MVTrackReader::create(nullptr, path);
    ASSERT_EQ(reader->error(), TrackReader::Ok);
    // 1,000,000 frames of 1152 samples: 4,608,000,000 bytes of PCM.
    EXPECT_EQ(reader->durationMs(), 26122448);
    // 4,608,000,000 / 512 = 9,000,000 SBC frames. The result, 1,053,000,000, would fit 32 bits,
    // but the PCM length before it does not: wrapped, it would be 313,032,704 and give only
    // 611,392 frames.
    EXPECT_EQ(reader->sbcSize(), int64_t(117) * 9000000);
}

// The streams a readable track hands out: the PCM stream through the
// analyzer's converter into the SBC transcoder gives the predicted size.
TEST(MVTrackReader, StreamsOfAReadableTrack) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone("t.wav", 3.3, {"-c:a", "pcm_s16le"});
    auto provider = MVTrackReaderProvider::create();
    // Switched on before the analyzer is created, as the choice of analyzer depends on it.
    provider->settings()->setUseReplayGain(true);
    std::shared_ptr<TrackReader> reader = provider->reader(path);
    ASSERT_EQ(reader->error(), TrackReader::Ok);

    auto analysis = reader->createReplayGainAnalyzer()->analyze(reader->createPCMStream(), nullptr);
    ASSERT_TRUE(analysis.hasValue());
    std::shared_ptr<Music::ReplayGainConverter> converter = analysis.value();
    // The analysis has read its own stream, so the converter gets a fresh one that starts at the
    // beginning.
    converter->setSource(reader->createPCMStream());
    std::shared_ptr<Music::SBC::Transcoder> transcoder = reader->createSBCTranscoder();
    EXPECT_EQ(transcoder->encoding(), Music::AudioInputStream::SBC);
    transcoder->setSource(converter);
    ASSERT_TRUE(transcoder->open());
    int64_t total = 0;
    char buffer[16384];
    // Declared outside the loop because its last value tells a proper end (0) from a failed read
    // (negative).
    int count;
    while ((count = transcoder->read(buffer, sizeof(buffer))) > 0)
        total += count;
    EXPECT_EQ(count, 0);
    // 3.3 s are 582120 bytes of PCM, 1136 whole blocks and 488 bytes over, so 132912 bytes are
    // expected. This holds only if the gain conversion leaves the length alone and the transcoder
    // drops the incomplete block.
    EXPECT_EQ(total, reader->sbcSize());
    transcoder->close();
}

// A provider whose readers are counted, and whose creation can be held.
class CountingProvider : public Music::TrackReaderProvider {
public:
    // The counters are atomic because one test calls the provider from several threads.
    std::atomic<int> canReadCalls{0};
    std::atomic<int> created{0};
    // Runs inside createReader, before the reader exists, so a test can make something happen in
    // the middle of a creation.
    std::function<void()> beforeCreate;

    bool canRead(const std::string& path) override {
        ++canReadCalls;
        // Reading index 0 of an empty std::string is defined and gives the terminator, so an empty
        // path is simply not readable.
        return path[0] == '/';
    }
    std::shared_ptr<TrackReader> createReader(const std::string& path) override {
        if (beforeCreate)
            beforeCreate();
        // Counted before the path is looked at, so attempts that return no reader count too.
        ++created;
        if (path.find("missing") != std::string::npos)
            return nullptr;
        // A new object each time and not the provider's shared stub, so comparing pointers tells a
        // cached reader from a rebuilt one.
        return std::make_shared<StubReader>();
    }
};

TEST(TrackReaderProvider, CachesReadersByPathUntilInvalidated) {
    CountingProvider provider;
    bool current = false;
    EXPECT_EQ(provider.reader(""), provider.stubReader());
    EXPECT_EQ(provider.reader("relative.mp3"), provider.stubReader());
    // For a path that can't be read the stub is the final answer, so it counts as current although
    // nothing was created.
    EXPECT_EQ(provider.cachedReader("", &current), provider.stubReader());
    EXPECT_TRUE(current);
    EXPECT_EQ(provider.created, 0);

    // Asking the cache never creates: an unknown but readable path gives no reader and is not
    // current.
    EXPECT_EQ(provider.cachedReader("/a.mp3", &current), nullptr);
    EXPECT_FALSE(current);
    std::shared_ptr<TrackReader> first = provider.reader("/a.mp3");
    EXPECT_NE(first, provider.stubReader());
    EXPECT_EQ(provider.reader("/a.mp3"), first);
    EXPECT_EQ(provider.cachedReader("/a.mp3", &current), first);
    EXPECT_TRUE(current);

    // A missing file's stub is cached like any reader.
    EXPECT_EQ(provider.reader("/missing.mp3"), provider.stubReader());
    EXPECT_EQ(provider.reader("/missing.mp3"), provider.stubReader());
    // One creation for /a.mp3 and one for /missing.mp3; the repeated requests added none.
    EXPECT_EQ(provider.created, 2);

    // Invalidating drops nothing. The old reader can still be had from the cache, marked as not
    // current, until reader() replaces it.
    provider.invalidate();
    EXPECT_EQ(provider.cachedReader("/a.mp3", &current), first);
    EXPECT_FALSE(current);
    std::shared_ptr<TrackReader> second = provider.reader("/a.mp3");
    EXPECT_NE(second, first);
    EXPECT_EQ(provider.reader("/missing.mp3"), provider.stubReader());
    // Both paths were built once more, the missing one included, so its cached stub goes stale
    // like any other entry.
    EXPECT_EQ(provider.created, 4);
    EXPECT_EQ(provider.cachedReader("/a.mp3", &current), second);
    EXPECT_TRUE(current);
}

// A reader created while invalidate runs is stale at once.
TEST(TrackReaderProvider, ReaderCreatedAcrossAnInvalidateIsStale) {
    CountingProvider provider;
    // Invalidates from within the creation, on the same thread, so invalidate must not wait for a
    // lock that is held while a reader is created.
    provider.beforeCreate = [&] { provider.invalidate(); };
    std::shared_ptr<TrackReader> reader = provider.reader("/a.mp3");
    // Starts as true, so that the false below must have been written by the call.
    bool current = true;
    EXPECT_EQ(provider.cachedReader("/a.mp3", &current), reader);
    EXPECT_FALSE(current);
}

// Threads asking at once for the same new path build one reader and all
// receive it.
TEST(TrackReaderProvider, ConcurrentRequestsForOnePathCreateOneReader) {
    const int threads = 6;
    CountingProvider provider;
    // Each thread asks canRead twice before it waits for the creation lock;
    // the creator holds its creation until all the others got that far.
    provider.beforeCreate = [&] {
        // With six threads this waits for 12 calls, the creator's own two included. If the others
        // never get that far, the expectation fails.
        EXPECT_TRUE(testsupport::waitFor([&] { return provider.canReadCalls >= 2 * threads; }));
    };
    // Sized before the threads start, so each writes only its own element and needs no lock; the
    // results are read after all have been joined.
    std::vector<std::shared_ptr<TrackReader>> results(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] { results[i] = provider.reader("/same.mp3"); });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(provider.created, 1);
    for (const auto& result : results)
        EXPECT_EQ(result, results[0]);
}

TEST(MVTrackReaderProvider, ServesExistingFilesAndSharesTheReplayGainSwitch) {
    REQUIRE_FFMPEG();
    std::string path = audiofixtures::tone("t.mp3", 1, {"-c:a", "libmp3lame"});
    auto provider = MVTrackReaderProvider::create();
    EXPECT_FALSE(provider->canRead("relative/t.mp3"));
    EXPECT_TRUE(provider->canRead(path));
    // Unlike CountingProvider's missing path, the result is checked here by its error: a missing
    // file and a folder both read as NotReadable.
    EXPECT_EQ(provider->reader(testsupport::rootPath("missing.mp3"))->error(), TrackReader::NotReadable);
    EXPECT_EQ(provider->reader(testsupport::root())->error(), TrackReader::NotReadable) << "a folder";

    // Taken while the switch is still off and kept through both changes. The checks below show
    // that a reader looks at the switch whenever it creates an analyzer, so cached readers follow
    // it without an invalidate.
    std::shared_ptr<TrackReader> reader = provider->reader(path);
    ASSERT_EQ(reader->error(), TrackReader::Ok);
    auto isGain = [](const std::shared_ptr<Music::ReplayGainAnalyzer>& analyzer) {
        return std::dynamic_pointer_cast<Music::MP3GainAnalizer>(analyzer) != nullptr;
    };
    EXPECT_FALSE(isGain(reader->createReplayGainAnalyzer()));
    provider->settings()->setUseReplayGain(true);
    EXPECT_TRUE(isGain(reader->createReplayGainAnalyzer()));
    // Created directly, without the provider's settings, so the provider's switch has no effect on
    // it even while it is on.
    EXPECT_FALSE(isGain(MVTrackReader::create(nullptr, path)->createReplayGainAnalyzer()));
    provider->settings()->setUseReplayGain(false);
    EXPECT_FALSE(isGain(reader->createReplayGainAnalyzer()));

    // A stub has no audio behind it and hands out null for each of these, so callers must check
    // the error or the pointer first.
    std::shared_ptr<TrackReader> stub = provider->stubReader();
    EXPECT_EQ(stub->createPCMStream(), nullptr);
    EXPECT_EQ(stub->createSBCTranscoder(), nullptr);
    EXPECT_EQ(stub->createReplayGainAnalyzer(), nullptr);
}

}  // namespace
