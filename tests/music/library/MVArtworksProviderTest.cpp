/*
 * Checks the playlist artwork provider against real MP3 files that ffmpeg writes while the tests
 * run. Cover descriptions become files in audioFiles, playlistOf turns the paths into a local
 * playlist, and load hands that to requestArtwork and blocks until the completion has stored its
 * result. After a load, artworkInfoForPlaylist shows what the provider's cache now holds and
 * whether it counts as current. The tests at the end use neither ffmpeg nor the fixture: they
 * cover a null playlist, the rules for collecting images, and bitmap copies.
 */
#include "music/library/MVArtworksProvider.h"

#include "music/library/MVLocalPlaylistsManager.h"
#include "music/library/MVUniversalPlaylist.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/ModelBuilders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace modeltest;

// An MP3 under MOVARO_ROOT named <name>.mp3, carrying a PNG front picture of
// the size and colour; without a size, an MP3 with no picture.
struct Cover {
    std::string name;
    // The width alone decides whether there is a picture, so a width above 0 needs a height above
    // 0 too: both go into ffmpeg's size.
    int width = 0;
    int height = 0;
    std::string colour = "red";
};

// All the files in one ffmpeg run, which costs what one file costs: its
// start dominates. Empty when ffmpeg failed.
std::vector<std::string> audioFiles(const std::vector<Cover>& covers) {
    // Input 0 is 0.2 seconds of silence that all outputs share as their sound. -y overwrites a
    // file of the same name, where ffmpeg would otherwise refuse without a terminal to ask.
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-t", "0.2",
                                          "-i", "anullsrc=r=44100:cl=stereo"};
    // ffmpeg wants its inputs ahead of its outputs, but the loop produces both at once, so the
    // output part is collected here and appended after the loop.
    std::vector<std::string> outputs;
    std::vector<std::string> paths;
    // Number of the last picture input. Covers without a picture take no number: for one silent
    // cover followed by two coloured ones, the pictures are inputs 1 and 2.
    int input = 0;
    for (const Cover& cover : covers) {
        paths.push_back(testsupport::rootPath(cover.name + ".mp3"));
        // Output options apply to the next file named, so each output repeats the audio map and
        // ends with its own path.
        outputs.insert(outputs.end(), {"-map", "0"});
        if (cover.width > 0) {
            // One frame of colour: the input ends, and the picture is that frame.
            arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                               "color=c=" + cover.colour + ":s=" + std::to_string(cover.width) + "x" +
                                                   std::to_string(cover.height) + ":d=0.04"});
            outputs.insert(outputs.end(), {"-map", std::to_string(++input), "-c:v", "png", "-frames:v", "1",
                                           "-disposition:v", "attached_pic"});
        }
        outputs.insert(outputs.end(), {"-c:a", "libmp3lame", "-id3v2_version", "3", paths.back()});
    }
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    // One failed output loses the whole batch, so callers compare the number of paths with what
    // they asked for before indexing.
    return testsupport::runProgram(arguments) == 0 ? paths : std::vector<std::string>();
}

// Gives an empty string when ffmpeg failed, which callers assert on before using the path.
std::string audioFile(const std::string& name, int width = 0, int height = 0, const std::string& colour = "red") {
    const std::vector<std::string> paths = audioFiles({{name, width, height, colour}});
    return paths.empty() ? std::string() : paths.front();
}

// Item ids count up from item-0, so a path listed twice still makes two separate items. The
// playlist has a local side and nothing to merge with it.
std::shared_ptr<MVUniversalPlaylist> playlistOf(const std::vector<std::string>& paths) {
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = identity();
    builder.playlist()->description.name = "Mix";
    int n = 0;
    for (const std::string& path : paths)
        builder.content()->addItem("item-" + std::to_string(n++), localTrack(path));
    return MVUniversalPlaylist::create(false, Music::MergedPlaylist::create(builder.build(), nullptr), nullptr);
}

// Requests the playlist's artwork and waits for the completion.
std::shared_ptr<MVArtworkInfo> load(MVArtworksProvider& provider, const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    // The completion shares ownership of the mutex and the result, so one that arrives after the
    // wait has timed out still writes to live memory.
    auto mutex = std::make_shared<std::mutex>();
    auto result = std::make_shared<std::shared_ptr<MVArtworkInfo>>();
    provider.requestArtwork(playlist, [mutex, result](const std::shared_ptr<MVArtworkInfo>& info) {
        std::lock_guard<std::mutex> lock(*mutex);
        *result = info;
    });
    // A completion that delivers null looks the same as no completion here: the wait fails and the
    // function returns null.
    EXPECT_TRUE(testsupport::waitFor([&] {
        std::lock_guard<std::mutex> lock(*mutex);
        return *result != nullptr;
    }));
    std::lock_guard<std::mutex> lock(*mutex);
    return *result;
}

class MVArtworksProviderTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests can take ffmpeg for granted.
    void SetUp() override {
        if (testsupport::findProgram("ffmpeg").empty())
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    // googletest builds a new fixture for each test, so pictures cached by one test cannot satisfy
    // another.
    MVArtworksProvider provider;
};

// The expected sizes are exact, rounding included: 640x480 must give 99x74, not 100x75. The
// dropped cases cover both long, narrow shapes and a picture that is small on both sides.
TEST_F(MVArtworksProviderTest, ShrinksLargePicturesAndDropsSmallOnes) {
    struct Case {
        int width, height;
        int expectedWidth, expectedHeight;  // 0 x 0: dropped
    } cases[] = {
        {300, 150, 100, 50}, {640, 480, 99, 74}, {1280, 720, 99, 56}, {150, 300, 50, 100},
        {100, 500, 0, 0},    {500, 100, 0, 0},   {90, 90, 0, 0},
    };
    std::vector<Cover> covers;
    for (const Case& c : cases)
        covers.push_back({"size-" + std::to_string(c.width) + "x" + std::to_string(c.height), c.width, c.height});
    const std::vector<std::string> paths = audioFiles(covers);
    ASSERT_EQ(covers.size(), paths.size());
    for (size_t i = 0; i < covers.size(); ++i) {
        const Case& c = cases[i];
        const std::string& label = covers[i].name;
        auto info = load(provider, playlistOf({paths[i]}));
        ASSERT_NE(nullptr, info) << label;
        // A dropped picture is still a finished result: the info must not ask to be loaded again.
        EXPECT_FALSE(info->needsLoading) << label;
        const auto images = info->images();
        if (c.expectedWidth == 0) {
            EXPECT_TRUE(images.empty()) << label;
            continue;
        }
        ASSERT_EQ(1u, images.size()) << label;
        ASSERT_NE(nullptr, images[0].bitmap()) << label;
        EXPECT_EQ(c.expectedWidth, images[0].bitmap()->width()) << label;
        EXPECT_EQ(c.expectedHeight, images[0].bitmap()->height()) << label;
        EXPECT_EQ(QImage::Format_ARGB32, images[0].bitmap()->format()) << label;
        EXPECT_EQ(32u, info->artworkImages()[0]->key.size()) << label;
    }
}

TEST_F(MVArtworksProviderTest, TracksOfOneAlbumShareOnePicture) {
    const std::vector<std::string> paths =
        audioFiles({{"a1", 200, 200, "blue"}, {"a2", 200, 200, "blue"}, {"b1", 200, 200, "green"}});
    ASSERT_EQ(3u, paths.size());
    const std::string& first = paths[0];
    const std::string& second = paths[1];
    const std::string& other = paths[2];

    // Four items, three files, two distinct pictures: the repeated path and the equal blue covers
    // must both collapse, while green stays separate.
    auto info = load(provider, playlistOf({first, second, other, first}));
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(2u, info->artworkImages().size());
    EXPECT_NE(info->artworkImages()[0]->key, info->artworkImages()[1]->key);

    // The second file's picture came from the key cache, not a second decode.
    auto alone = load(provider, playlistOf({second}));
    ASSERT_EQ(1u, alone->artworkImages().size());
    // Compares the pointers, not the pixels: both infos must hold the very same image object.
    EXPECT_EQ(info->artworkImages()[0], alone->artworkImages()[0]);
}

TEST_F(MVArtworksProviderTest, StopsAtFourDistinctPictures) {
    // Five colours give five different pictures, so the limit of four, and not the merging of
    // equal ones, decides the count.
    std::vector<Cover> covers;
    for (const char* colour : {"red", "green", "blue", "yellow", "white"})
        covers.push_back({std::string("c-") + colour, 120, 120, colour});
    const std::vector<std::string> paths = audioFiles(covers);
    ASSERT_EQ(covers.size(), paths.size());
    auto playlist = playlistOf(paths);
    auto info = load(provider, playlist);
    EXPECT_EQ(4u, info->images().size());

    // The fifth file was never read, so the cached view is full but the
    // lookup stops before asking for it.
    auto cached = provider.artworkInfoForPlaylist(playlist);
    EXPECT_EQ(4u, cached->images().size());
    EXPECT_FALSE(cached->needsLoading);
}

// Three ways to have no picture: a valid MP3 without one, a text file with an MP3 name, and a path
// where nothing exists.
TEST_F(MVArtworksProviderTest, FilesWithoutUsablePicturesGiveNoImagesAndAreNotReadAgain) {
    const std::string silent = audioFile("silent");
    ASSERT_FALSE(silent.empty());
    const std::string notAudio = testsupport::rootPath("not-audio.mp3");
    testsupport::writeFile(notAudio, "this is not an audio file");
    const std::string missing = testsupport::rootPath("missing.mp3");

    auto playlist = playlistOf({silent, notAudio, missing});
    auto info = load(provider, playlist);
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(info->images().empty());

    auto cached = provider.artworkInfoForPlaylist(playlist);
    EXPECT_TRUE(cached->images().empty());
    // The failures must be remembered like successes; otherwise the playlist would ask for loading
    // after each attempt.
    EXPECT_FALSE(cached->needsLoading);
}

TEST_F(MVArtworksProviderTest, LookupUsesOnlyTheCacheAndKeepsStaleImagesAfterInvalidate) {
    const std::string path = audioFile("cover", 300, 300, "blue");
    ASSERT_FALSE(path.empty());
    auto playlist = playlistOf({path});

    auto before = provider.artworkInfoForPlaylist(playlist);
    // Nothing has been read yet, so the lookup reports missing data instead of opening the file
    // itself.
    EXPECT_TRUE(before->needsLoading);
    EXPECT_TRUE(before->images().empty());

    auto loaded = load(provider, playlist);
    ASSERT_EQ(1u, loaded->artworkImages().size());
    auto fresh = provider.artworkInfoForPlaylist(playlist);
    EXPECT_FALSE(fresh->needsLoading);
    ASSERT_EQ(1u, fresh->artworkImages().size());

    provider.invalidate();
    auto stale = provider.artworkInfoForPlaylist(playlist);
    // Having images and needing a load are independent: after invalidate the old picture is still
    // handed out while the flag asks for a new load.
    EXPECT_TRUE(stale->needsLoading);
    ASSERT_EQ(1u, stale->artworkImages().size());
    EXPECT_EQ(loaded->artworkImages()[0], stale->artworkImages()[0]);

    // Reloading refreshes the path and finds the same decoded image by key.
    auto reloaded = load(provider, playlist);
    ASSERT_EQ(1u, reloaded->artworkImages().size());
    EXPECT_EQ(loaded->artworkImages()[0], reloaded->artworkImages()[0]);
    EXPECT_FALSE(provider.artworkInfoForPlaylist(playlist)->needsLoading);
}

// The playlists page asks for every playlist's artwork: that must not make
// the track views of every playlist.
TEST_F(MVArtworksProviderTest, ReadsTheLocalPlaylistWithoutMakingTrackViews) {
    const std::string path = audioFile("cover", 300, 300, "green");
    ASSERT_FALSE(path.empty());
    auto playlist = playlistOf({path, path});
    // Bound as a reference, so the test does not add a holder of its own to the count.
    const Music::LocalTrackPtr& track = playlist->mergedPlaylist()->local->items[0]->track;
    // A view that kept the track's shared pointer would raise this count, so an unchanged count at
    // the end shows that none was left behind.
    const long holders = track.use_count();
    EXPECT_TRUE(provider.artworkInfoForPlaylist(playlist)->needsLoading);
    EXPECT_EQ(1u, load(provider, playlist)->artworkImages().size());
    EXPECT_EQ(1u, provider.artworkInfoForPlaylist(playlist)->artworkImages().size());
    EXPECT_EQ(holders, track.use_count());
}

TEST_F(MVArtworksProviderTest, APipeAmongTheTracksDoesNotHoldUpTheLoad) {
    const std::string pipe = testsupport::rootPath("pipe.mp3");
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // It is listed first, so a blocked read would also keep the cover behind it from being found.
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    const std::string path = audioFile("after-pipe", 200, 200, "blue");
    ASSERT_FALSE(path.empty());

    auto info = load(provider, playlistOf({pipe, path}));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1u, info->images().size());
}

TEST_F(MVArtworksProviderTest, ANewScanMakesTheCachedPicturesStale) {
    const std::string path = audioFile("scanned", 200, 200, "blue");
    ASSERT_FALSE(path.empty());
    MVMusicSettings settings;
    settings.setMusicFolders({testsupport::rootPath("no-playlists")});
    MVLocalPlaylistsManager manager(&settings);
    // Declared after the manager it is given, so it is destroyed before the manager.
    MVArtworksProvider listening(&manager);
    auto playlist = playlistOf({path});
    load(listening, playlist);
    EXPECT_FALSE(listening.artworkInfoForPlaylist(playlist)->needsLoading);

    manager.scan();
    // Checked right after scan() without waiting for the scan to end: the cache must already be
    // stale when scan() returns.
    EXPECT_TRUE(listening.artworkInfoForPlaylist(playlist)->needsLoading);
    // Lets the scan finish before the manager and its settings go out of scope.
    EXPECT_TRUE(testsupport::waitFor([&] { return manager.scanFinished(); }));
}

TEST_F(MVArtworksProviderTest, DestructionWaitsForTheLoadsStillRunning) {
    const std::string path = audioFile("slow", 200, 200, "blue");
    ASSERT_FALSE(path.empty());
    // Held by pointer so that the test can choose the moment of destruction and the thread that
    // does it.
    auto doomed = std::make_unique<MVArtworksProvider>();
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> completionReturned{false};
    std::atomic<bool> destroyed{false};
    // The completion parks itself on the provider's worker: inside reports that it has started,
    // and it returns once release is set.
    doomed->requestArtwork(playlistOf({path}), [&](const std::shared_ptr<MVArtworkInfo>&) {
        inside = true;
        EXPECT_TRUE(testsupport::waitFor([&] { return release.load(); }));
        completionReturned = true;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return inside.load(); }));

    // The reset is expected to block, so it needs its own thread; this one must stay free to set
    // release.
    std::thread destroyer([&] {
        doomed.reset();
        destroyed = true;
    });
    // The queue alone would give up on the busy worker within 50 ms.
    EXPECT_FALSE(testsupport::waitFor([&] { return destroyed.load(); }, std::chrono::milliseconds(300)));
    // Must come before the join: the destructor waits for the completion, and the completion waits
    // for this flag.
    release = true;
    destroyer.join();
    EXPECT_TRUE(completionReturned);
}

// With no playlist there is no info object at all, unlike a playlist without pictures, which gets
// an info whose image list is empty.
TEST(MVArtworksProviderEmptyTest, EmptyPlaylistGivesNothing) {
    MVArtworksProvider provider;
    EXPECT_EQ(nullptr, provider.artworkInfoForPlaylist(nullptr));
    bool called = false;
    provider.requestArtwork(nullptr, [&called](const std::shared_ptr<MVArtworkInfo>&) { called = true; });
    EXPECT_FALSE(called);
}

// The pixels stay unset, since addImage is tested on whether a bitmap exists and on the key.
std::shared_ptr<MVArtworkImage> imageWithKey(const std::string& key, bool withBitmap = true) {
    auto image = std::make_shared<MVArtworkImage>();
    if (withBitmap)
        image->image = CGdiPlusBitmap(new QImage(4, 4, QImage::Format_ARGB32));
    image->key = key;
    return image;
}

// The order matters. The refused image without a bitmap must not reserve its key, so 00AA is
// accepted next; 00aa is then a duplicate because case is ignored; 11, 22 and 33 fill the four
// places, and 44 finds none left.
TEST(MVArtworkInfoTest, AddImageRefusesEmptyDuplicateAndOverflow) {
    MVArtworkInfo info(nullptr);
    EXPECT_FALSE(info.addImage(nullptr));
    EXPECT_FALSE(info.addImage(imageWithKey("00AA", false)));
    EXPECT_TRUE(info.addImage(imageWithKey("00AA")));
    EXPECT_FALSE(info.addImage(imageWithKey("00aa")));
    EXPECT_TRUE(info.addImage(imageWithKey("11")));
    EXPECT_TRUE(info.addImage(imageWithKey("22")));
    EXPECT_TRUE(info.addImage(imageWithKey("33")));
    EXPECT_FALSE(info.addImage(imageWithKey("44")));
    EXPECT_EQ(4u, info.images().size());
}

TEST(CGdiPlusBitmapTest, CopiesOwnTheirPixelsAndPlaceholderStaysIntact) {
    CGdiPlusBitmap original(new QImage(3, 2, QImage::Format_ARGB32));
    original.bitmap()->fill(Qt::red);
    CGdiPlusBitmap copy = original;
    ASSERT_NE(nullptr, copy.bitmap());
    EXPECT_NE(original.bitmap(), copy.bitmap());
    EXPECT_FALSE(copy.borrowed());
    copy.bitmap()->fill(Qt::blue);
    EXPECT_EQ(QColor(Qt::red).rgb(), original.bitmap()->pixel(0, 0));

    CGdiPlusBitmap empty;
    // Copying a bitmap that holds no image gives another empty one.
    EXPECT_EQ(nullptr, CGdiPlusBitmap(empty).bitmap());

    CGdiPlusBitmap placeholder = MVArtworksProvider::placeholderImage();
    ASSERT_NE(nullptr, placeholder.bitmap());
    EXPECT_EQ(85, placeholder.bitmap()->width());
    EXPECT_EQ(84, placeholder.bitmap()->height());
    EXPECT_EQ(32, placeholder.bitmap()->depth());
    const QRgb corner = placeholder.bitmap()->pixel(0, 0);
    // Painting over one returned placeholder must not show in the next, so the corner colour is
    // noted first and compared with a fresh one.
    placeholder.bitmap()->fill(Qt::black);
    EXPECT_EQ(corner, MVArtworksProvider::placeholderImage().bitmap()->pixel(0, 0));
}

}  // namespace
