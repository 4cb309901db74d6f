/*
 * Tests how track metadata is obtained: from real audio files made with ffmpeg, from a reader that
 * already has the file open, and from property values supplied by a fake store. The provider's
 * metadata() answers a request for a path, and loadMetadata() is the step a subclass supplies; the
 * last test replaces that step to watch how concurrent requests are shared. Tests that encode
 * audio are skipped when ffmpeg is absent, while the rule and concurrency tests run without it.
 */
#include "music/audio/MVLocalTrackMetadataProvider.h"
#include "music/audio/MVTrackReader.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

namespace {

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave the helper and the test would go on.
#define REQUIRE_FFMPEG_TOOL()             \
    if (!audiofixtures::have("ffmpeg"))   \
        GTEST_SKIP() << "ffmpeg is not installed";

// Gives two arguments per tag, so {"title", "T"} becomes "-metadata" and "title=T", in the order
// of the keys.
std::vector<std::string> tagArgs(const std::map<std::string, std::string>& tags) {
    std::vector<std::string> args;
    for (const auto& [key, value] : tags) {
        args.push_back("-metadata");
        args.push_back(key + "=" + value);
    }
    return args;
}

// Tags come out of MP3, M4A and WMA files alike; a file without a title shows
// its album as title, and one without an artist its album artist.
TEST(MVLocalTrackMetadataProvider, ReadsTagsWithTheirFallbacks) {
    REQUIRE_FFMPEG_TOOL();
    struct Case {
        const char* name;
        const char* codec;
        std::map<std::string, std::string> tags;
        Music::TrackMetadata expected;
    };
    // An album fills in a missing title, but nothing fills in a missing album, and an untagged
    // file gives empty texts rather than its file name.
    const Case cases[] = {
        {"t.mp3", "libmp3lame", {{"title", "Títle"}, {"artist", "Art"}, {"album", "Alb"}}, {"Títle", "Art", "Alb", 2}},
        {"t.m4a", "aac", {{"title", "T"}, {"artist", "A"}, {"album", "Al"}}, {"T", "A", "Al", 2}},
        {"t.wma", "wmav2", {{"title", "T"}, {"artist", "A"}, {"album", "Al"}}, {"T", "A", "Al", 2}},
        {"album-only.mp3", "libmp3lame", {{"album", "Only Album"}}, {"Only Album", "", "Only Album", 2}},
        {"album-artist.m4a", "aac", {{"album_artist", "Band"}, {"title", "T"}}, {"T", "Band", "", 2}},
        {"untagged.mp3", "libmp3lame", {}, {"", "", "", 2}},
    };
    std::vector<audiofixtures::Tone> tones;
    for (const Case& c : cases) {
        // "-map_metadata -1" stops ffmpeg from copying tags of its input, so the file carries only
        // the tags named in the case.
        std::vector<std::string> args = {"-c:a", c.codec, "-map_metadata", "-1"};
        std::vector<std::string> tags = tagArgs(c.tags);
        args.insert(args.end(), tags.begin(), tags.end());
        tones.push_back({c.name, 2.6, args});
    }
    const std::vector<std::string> paths = audiofixtures::tones(tones);
    // The loop below pairs paths, tones and cases by index, so a missing file has to stop the test
    // here.
    ASSERT_EQ(paths.size(), tones.size());
    auto provider = MVLocalTrackMetadataProvider::create();
    for (size_t i = 0; i < tones.size(); ++i) {
        const Case& c = cases[i];
        std::optional<Music::TrackMetadata> metadata = provider->metadata(paths[i]);
        ASSERT_TRUE(metadata.has_value()) << c.name;
        EXPECT_EQ(metadata->title, c.expected.title) << c.name;
        EXPECT_EQ(metadata->artist, c.expected.artist) << c.name;
        EXPECT_EQ(metadata->album, c.expected.album) << c.name;
        EXPECT_EQ(metadata->duration, c.expected.duration) << c.name << " (2.6 s truncated)";
    }
}

// A file that is not a readable track still gives its tags, with the duration
// the probe found.
TEST(MVLocalTrackMetadataProvider, UnsupportedFileStillGivesItsTags) {
    REQUIRE_FFMPEG_TOOL();
    // The duration is cut to whole seconds here too: 1.5 becomes 1.
    std::string path = audiofixtures::tone("t.flac", 1.5, {"-c:a", "flac", "-metadata", "title=Lossless"});
    std::optional<Music::TrackMetadata> metadata = MVLocalTrackMetadataProvider::create()->metadata(path);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->title, "Lossless");
    EXPECT_EQ(metadata->duration, 1);
}

// With the file's reader at hand, the provider takes the tags and the
// duration that reader found when it opened the file, and opens it no more.
TEST(MVLocalTrackMetadataProvider, TakesWhatTheGivenReaderFound) {
    REQUIRE_FFMPEG_TOOL();
    const std::string path = audiofixtures::tone("first.mp3", 2.2, {"-metadata", "title=First", "-metadata",
                                                                     "artist=Band", "-metadata", "album=Record"});
    ASSERT_FALSE(path.empty());
    // Must be created before the rename below, while the path still leads to the first recording.
    const std::shared_ptr<MVTrackReader> reader = MVTrackReader::create(nullptr, path);
    const std::string other = audiofixtures::tone("second.mp3", 1.2, {"-metadata", "title=Second"});
    ASSERT_FALSE(other.empty());
    // Replaces the first file under the same path. From here on, tags titled First can come only
    // from the reader, and tags titled Second only from the file.
    std::filesystem::rename(other, path);

    // Both requests go through their own create(), because a provider that remembered the first
    // answer for this path would hide what the second request reads.
    std::optional<Music::TrackMetadata> metadata = MVLocalTrackMetadataProvider::create()->metadata(path, reader.get());
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(*metadata, (Music::TrackMetadata{"First", "Band", "Record", 2}));
    // A reader of another file is no answer for this one.
    metadata = MVLocalTrackMetadataProvider::create()->metadata(path, MVTrackReader::create(nullptr, "/none.mp3").get());
    // The reader passed here belongs to /none.mp3, so the provider has to open the path itself and
    // finds the 1.2 s file, cut to 1.
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(*metadata, (Music::TrackMetadata{"Second", "", "", 1}));
}

TEST(MVLocalTrackMetadataProvider, EmptyPathAndMissingFile) {
    auto provider = MVLocalTrackMetadataProvider::create();
    std::optional<Music::TrackMetadata> empty = provider->metadata("");
    // An empty path has an answer, namely blank metadata, whereas a path that cannot be read has
    // none.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, Music::TrackMetadata());

    std::string path = testsupport::rootPath("later.wav");
    EXPECT_EQ(provider->metadata(path), std::nullopt);
    EXPECT_EQ(provider->metadata(testsupport::root()), std::nullopt) << "a folder";
    // The absent answer is cached: a file that appears later is not looked at.
    testsupport::writeFile(path, "RIFF");
    EXPECT_EQ(provider->metadata(path), std::nullopt);
}

// The artist text of the property values, as a fake property store gives them.
TEST(MVTrackReader, ArtistAndTitleRules) {
    using Value = MVTrackReader::PropertyValue;
    using List = std::vector<std::string>;
    // The title cases below reuse this struct: artist then holds the title and albumArtist the
    // album title.
    struct Case {
        Value artist;
        Value albumArtist;
        std::string expected;
    };
    // The fallback applies only when the artist is absent (monostate); an empty string is present
    // and wins. Lists are joined with ";", with no separator before the first text: {"", "B"}
    // gives "B", but {"A", "", "C"} gives "A;;C" because the gap comes after "A".
    const Case artistCases[] = {
        {std::string("A"), std::string("B"), "A"},
        {std::monostate(), std::string("B"), "B"},
        {std::string(""), std::string("B"), ""},
        {List{"A", "B"}, std::monostate(), "A;B"},
        {List{"", "B"}, std::monostate(), "B"},
        {List{"A", "", "C"}, std::monostate(), "A;;C"},
        {std::monostate(), List{"X", "Y"}, "X;Y"},
        {std::monostate(), std::monostate(), ""},
    };
    for (const Case& c : artistCases) {
        std::map<std::string, Value> store = {{MVTrackReader::kArtist, c.artist},
                                              {MVTrackReader::kAlbumArtist, c.albumArtist}};
        // The count check keeps a lookup of some other key from adding an entry to the store; such
        // a key reads as Value().
        auto read = [&](const std::string& key) { return store.count(key) ? store[key] : Value(); };
        EXPECT_EQ(MVTrackReader::artistFromProperties(read), c.expected);
    }

    // Titles are not joined: a list gives an empty title, and since it is present, the album title
    // does not step in.
    const Case titleCases[] = {
        {std::string("T"), std::string("Al"), "T"},
        {std::monostate(), std::string("Al"), "Al"},
        {List{"T1", "T2"}, std::string("Al"), ""},
        {std::monostate(), std::monostate(), ""},
    };
    for (const Case& c : titleCases) {
        std::map<std::string, Value> store = {{MVTrackReader::kTitle, c.artist},
                                              {MVTrackReader::kAlbumTitle, c.albumArtist}};
        auto read = [&](const std::string& key) { return store.count(key) ? store[key] : Value(); };
        EXPECT_EQ(MVTrackReader::titleFromProperties(read), c.expected);
    }
}

// A provider whose loads are counted and can be held.
class CountingMetadataProvider : public Music::LocalTrackMetadataProvider {
public:
    // Atomic because the worker threads and the test thread use both at the same time.
    std::atomic<int> loads{0};
    std::atomic<bool> release{false};

    std::optional<Music::TrackMetadata> loadMetadata(const std::string& path, const Music::TrackReader*) override {
        // Counted before the wait, so the test can see loads that have begun but are still held.
        ++loads;
        EXPECT_TRUE(testsupport::waitFor([&] { return release.load(); }));
        Music::TrackMetadata metadata;
        // The path serves as the title, which lets the test tell which load produced a result.
        metadata.title = path;
        return metadata;
    }
};

TEST(LocalTrackMetadataProvider, ConcurrentRequestsForOnePathLoadItOnce) {
    CountingMetadataProvider provider;
    // Sized in advance, so each thread writes its own element without a lock; the elements are
    // read only after the joins.
    std::vector<std::optional<Music::TrackMetadata>> results(4);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < results.size(); ++i)
        workers.emplace_back([&, i] { results[i] = provider.metadata("/same.mp3"); });
    std::thread other([&] { provider.metadata("/other.mp3"); });
    // Both paths load at the same time: different files do not wait for each other.
    EXPECT_TRUE(testsupport::waitFor([&] { return provider.loads == 2; }));
    // Has to come before the joins, since the loads wait for it. The check above is an EXPECT for
    // a related reason: an early return would destroy threads that are still joinable, which ends
    // the process.
    provider.release = true;
    for (std::thread& worker : workers)
        worker.join();
    other.join();
    // Still 2 after five requests: the four for /same.mp3 shared one load, whether they arrived
    // during it or after it.
    EXPECT_EQ(provider.loads, 2);
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->title, "/same.mp3");
    }
}

}  // namespace
