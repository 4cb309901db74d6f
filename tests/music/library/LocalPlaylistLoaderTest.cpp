/*
 * Pins down how a playlist description becomes a built playlist, by the quick way that uses only
 * cached readers and by the full load that creates them. Fakes supply readers and metadata, so the
 * tests tell the source of a result by its title and count how often a file was opened. The later
 * tests cover what builds share: readers, long texts and whole tracks through a common track
 * table. Several tests first call the provider's own reader method to fill its cache, and those
 * calls count as creations too.
 */
#include "LoaderFakes.h"
#include "music/library/LocalPlaylistLoader.h"
#include "music/library/LocalTrackTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace loadertest;
using Music::LocalPlaylistLoader;
using Music::LocalTrack;

namespace {

// One input the loader must refuse. When withReaderProvider is false, the loader gets a null
// provider although the test still makes one to count with.
struct RefusedCase {
    const char* name;
    std::string device;
    std::string sourceId;
    std::string location;
    bool withReaderProvider;
};

TEST(LocalPlaylistLoaderTest, RefusesInputThatNamesNoPlaylistOrHasNoReaderProvider) {
    const RefusedCase cases[] = {
        {"empty source device", "", "", "/music/list.m3u", true},
        {"neither source id nor location", "machine", "", "", true},
        {"no reader provider", "machine", "", "/music/list.m3u", false},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Music::LocalPlaylistInfo info = playlistInfo({entry("/music/a.mp3")});
        info.description.identity = Music::PlaylistIdentity(c.device, c.sourceId, c.location);
        auto readers = std::make_shared<CountingReaderProvider>();
        LocalPlaylistLoader loader(std::make_shared<FakeMetadataProvider>(),
                                   c.withReaderProvider ? readers : nullptr);

        LocalPlaylistLoader::QuickLoadResult quick = loader.quickLoad(info);
        EXPECT_FALSE(quick.playlist);
        // A refused quick load must not ask for a full load either, since that would be refused in
        // the same way.
        EXPECT_FALSE(quick.needsFullLoad);
        EXPECT_FALSE(loader.load(nullptr, info, {}));
        EXPECT_EQ(readers->totalCreated(), 0);
    }
}

TEST(LocalPlaylistLoaderTest, QuickLoadIsFinalOnlyWithCurrentCachedReadersAndNoMetadataProvider) {
    auto readers = std::make_shared<CountingReaderProvider>();
    // Fills the cache before the loader runs. These two calls account for both creations counted
    // at the end, so the quick loads add none.
    readers->reader("/music/a.mp3");
    readers->reader("/music/b.mp3");
    const Music::LocalPlaylistInfo info = playlistInfo({entry("/music/a.mp3"), entry("/music/b.mp3", "ID-B")});

    LocalPlaylistLoader::QuickLoadResult quick = LocalPlaylistLoader(nullptr, readers).quickLoad(info);
    ASSERT_TRUE(quick.playlist);
    EXPECT_FALSE(quick.needsFullLoad);
    EXPECT_TRUE(quick.playlist->complete);
    EXPECT_EQ(quick.playlist->description.name, "List");
    ASSERT_EQ(quick.playlist->items.size(), 2u);
    // An item id is the occurrence number, a colon and a key. The key is the source id if the
    // entry has one, otherwise the path, hence ID-B for the second entry.
    EXPECT_EQ(quick.playlist->items[0]->id.text, "0:/music/a.mp3");
    EXPECT_EQ(quick.playlist->items[1]->id.text, "0:ID-B");
    EXPECT_EQ(quick.playlist->items[1]->track->metadata.title, "Source /music/b.mp3");
    EXPECT_EQ(quick.playlist->items[1]->track->state, LocalTrack::Ok);

    // The metadata must always be refreshed through a provider.
    EXPECT_TRUE(LocalPlaylistLoader(std::make_shared<FakeMetadataProvider>(), readers).quickLoad(info).needsFullLoad);

    // A stale reader asks for the full load but still serves the quick build.
    readers->invalidate();
    quick = LocalPlaylistLoader(nullptr, readers).quickLoad(info);
    EXPECT_TRUE(quick.needsFullLoad);
    EXPECT_EQ(quick.playlist->items[0]->track->state, LocalTrack::Ok);
    EXPECT_EQ(readers->totalCreated(), 2);
}

TEST(LocalPlaylistLoaderTest, QuickLoadOpensNoFileAndLeavesUncachedTracksWithoutReader) {
    auto readers = std::make_shared<CountingReaderProvider>();
    readers->reader("/music/a.mp3");
    // Separates two ways of having no cached reader: new.mp3 could be read but was not opened yet
    // and becomes NoReader, while gone.mp3 cannot be read and becomes Missing.
    readers->unreadable.insert("/music/gone.mp3");
    const Music::LocalPlaylistInfo info =
        playlistInfo({entry("/music/a.mp3"), entry("/music/new.mp3"), entry("/music/gone.mp3")});

    LocalPlaylistLoader::QuickLoadResult quick = LocalPlaylistLoader(nullptr, readers).quickLoad(info);
    ASSERT_TRUE(quick.playlist);
    EXPECT_TRUE(quick.needsFullLoad);
    EXPECT_FALSE(quick.playlist->complete);
    ASSERT_EQ(quick.playlist->items.size(), 3u);
    EXPECT_EQ(quick.playlist->items[0]->track->state, LocalTrack::Ok);
    EXPECT_EQ(quick.playlist->items[1]->track->state, LocalTrack::NoReader);
    EXPECT_EQ(quick.playlist->items[2]->track->state, LocalTrack::Missing);
    // The one creation is the call above that cached a.mp3.
    EXPECT_EQ(readers->totalCreated(), 1);
}

TEST(LocalPlaylistLoaderTest, LoadCreatesReadersRefreshesMetadataAndSkipsEntriesWithoutPath) {
    auto readers = std::make_shared<CountingReaderProvider>();
    readers->unreadable.insert("/music/gone.mp3");
    auto metadata = std::make_shared<FakeMetadataProvider>();
    // The duration of 0 differs from the entry's 10, so the checks below can tell a duration taken
    // from the file from one that was kept.
    metadata->known["/music/a.mp3"] = fileMetadata("File A", 0);
    const Music::LocalPlaylistInfo info =
        playlistInfo({entry("/music/a.mp3"), entry(""), entry("/music/b.mp3"), entry("/music/gone.mp3")});

    auto playlist = LocalPlaylistLoader(metadata, readers).load(nullptr, info, {});
    ASSERT_TRUE(playlist);
    // Complete does not mean that every file is readable: gone.mp3 ends as Missing and the full
    // load still counts as complete.
    EXPECT_TRUE(playlist->complete);
    ASSERT_EQ(playlist->items.size(), 3u);

    const auto& a = playlist->items[0]->track;
    EXPECT_EQ(a->state, LocalTrack::Ok);
    EXPECT_EQ(a->contentKey, "K:/music/a.mp3");
    // Texts of the file replace non-empty ones only; its duration always wins.
    EXPECT_EQ(a->metadata.title, "File A");
    EXPECT_EQ(a->metadata.artist, "Artist");
    EXPECT_EQ(a->metadata.duration, 0);
    // The metadata is read through the track's own reader, not a second one.
    EXPECT_EQ(metadata->givenReader("/music/a.mp3"), a->reader.get());
    // An unreadable file is still offered to the metadata provider, with the shared stub reader in
    // place of one of its own.
    EXPECT_EQ(metadata->givenReader("/music/gone.mp3"), readers->stubReader().get());

    // The entry without a path was dropped, so item 1 comes from entry 2. The provider knows
    // nothing of b.mp3, so the entry's metadata stays unchanged.
    EXPECT_EQ(playlist->items[1]->track->metadata, info.tracks[2].metadata);
    EXPECT_EQ(playlist->items[2]->track->state, LocalTrack::Missing);
    EXPECT_EQ(playlist->items[2]->track->reader, readers->stubReader());
    EXPECT_EQ(readers->totalCreated(), 2);
}

TEST(LocalPlaylistLoaderTest, SameFileTwiceSharesOneReaderWithTwoItems) {
    auto readers = std::make_shared<CountingReaderProvider>();
    readers->invalidate();
    const Music::LocalPlaylistInfo info = playlistInfo({entry("/music/a.mp3"), entry("/music/a.mp3")});

    auto playlist = LocalPlaylistLoader(nullptr, readers).load(nullptr, info, {});
    ASSERT_TRUE(playlist);
    ASSERT_EQ(playlist->items.size(), 2u);
    // The counter numbers the entries with the same key, which keeps the ids of the two items
    // distinct.
    EXPECT_EQ(playlist->items[0]->id.counter, 0u);
    EXPECT_EQ(playlist->items[1]->id.counter, 1u);
    EXPECT_NE(playlist->items[0]->track, playlist->items[1]->track);
    EXPECT_EQ(playlist->items[0]->track->reader, playlist->items[1]->track->reader);
    EXPECT_EQ(readers->createdCount("/music/a.mp3"), 1);
}

// A source can name one file with long texts in thousands of entries: each
// entry still gets a track of its own, and the tracks share the texts.
TEST(LocalPlaylistLoaderTest, EntriesOfOneFileShareItsTextsInTheBuiltPlaylist) {
    // The path takes 16,395 bytes and the title 65,536, so one entry holds 81,931 bytes of long
    // text. A thousand separate copies would take about 82 million.
    Music::LocalTrackInfo one = entry("/music/" + std::string(16 * 1024, 'p') + ".mp3", "ID-A");
    one.metadata.title = std::string(64 * 1024, 't');
    Music::LocalPlaylistInfo info = playlistInfo({});
    info.tracks.assign(1000, one);
    const size_t oneEntry = one.path.size() + one.metadata.title.size();

    LocalPlaylistLoader loader(nullptr, std::make_shared<CountingReaderProvider>(),
                               std::make_shared<Music::LocalTrackTable>());
    // Both ways of building must share the texts, so the same count is made for the quick build
    // and for the full load.
    for (const auto& playlist : {loader.quickLoad(info).playlist, loader.load(nullptr, info, {})}) {
        ASSERT_TRUE(playlist);
        ASSERT_EQ(playlist->tracks.size(), 1000u);
        // Each text's bytes count once, however many tracks hold them.
        std::set<const char*> seen;
        size_t held = 0;
        // Texts are told apart by the address of their bytes, so a shared buffer adds its size
        // once. Short texts that a track holds in place count again for each track.
        const auto hold = [&](const std::string& text) {
            if (seen.insert(text.data()).second)
                held += text.size();
        };
        for (const Music::LocalTrackPtr& track : playlist->tracks) {
            hold(track->metadata.title);
            hold(track->metadata.artist);
            hold(track->metadata.album);
            hold(track->path);
            hold(track->trackId);
        }
        // The second entry's worth of room is for those short texts: ID-A, for example, adds at
        // most 4,000 bytes over 1,000 tracks, far below 81,931.
        EXPECT_LT(held, 2 * oneEntry);
    }
}

TEST(LocalPlaylistLoaderTest, CancelledLoadFinishesFromPreviousAndReaderCache) {
    auto readers = std::make_shared<CountingReaderProvider>();
    readers->reader("/music/c.mp3");
    auto metadata = std::make_shared<FakeMetadataProvider>();
    // The provider knows all three files, so an item whose title does not start with File was
    // finished without asking it.
    for (const char* path : {"/music/a.mp3", "/music/b.mp3", "/music/c.mp3"})
        metadata->known[path] = fileMetadata(std::string("File ") + path, 7);

    // The previous build knows each occurrence of b under its own item id.
    Music::LocalPlaylist::Builder previousBuilder;
    previousBuilder.playlist()->description.name = "Previous name";
    for (const auto& [path, title] : std::vector<std::pair<std::string, std::string>>{
             {"/music/a.mp3", "Old A"}, {"/music/b.mp3", "Old B1"}, {"/music/b.mp3", "Old B2"}}) {
        Music::LocalTrack::Builder track;
        track.track()->path = path;
        track.track()->metadata = fileMetadata(title, 3);
        // The path serves as the key because the entries below have no source id. The two b tracks
        // thus get the ids 0:/music/b.mp3 and 1:/music/b.mp3, by which the new build finds them
        // again.
        previousBuilder.content()->addItem(path, track.build());
    }
    auto previous = previousBuilder.build();

    const Music::LocalPlaylistInfo info = playlistInfo(
        {entry("/music/a.mp3"), entry("/music/b.mp3"), entry("/music/b.mp3"), entry("/music/c.mp3")});
    int checks = 0;
    auto playlist = LocalPlaylistLoader(metadata, readers).load(previous, info, [&checks]() {
        ++checks;
        return MV::CancellationResult::Cancel;
    });

    ASSERT_TRUE(playlist);
    // The first answer is final: the loader does not ask again once it was told to cancel.
    EXPECT_EQ(checks, 1);
    // The description given to this load says List, yet a cancelled load keeps the name of the
    // previous playlist.
    EXPECT_EQ(playlist->description.name, "Previous name");
    ASSERT_EQ(playlist->items.size(), 4u);
    const auto& items = playlist->items;
    // The first entry was loaded in full before the cancellation took effect, so it has the file's
    // title and not Old A.
    EXPECT_EQ(items[0]->track->metadata.title, "File /music/a.mp3");
    EXPECT_EQ(items[0]->track->state, LocalTrack::Ok);
    EXPECT_EQ(items[1]->track->metadata.title, "Old B1");
    EXPECT_EQ(items[2]->track->metadata.title, "Old B2");
    EXPECT_EQ(items[1]->track->state, LocalTrack::Missing);
    EXPECT_EQ(items[2]->track->state, LocalTrack::Missing);
    // No previous item: the entry's own metadata, and the cached reader.
    EXPECT_EQ(items[3]->track->metadata.title, "Source /music/c.mp3");
    EXPECT_EQ(items[3]->track->state, LocalTrack::Ok);
    // Finishing after a cancellation opens no further file, so b.mp3 never got a reader.
    EXPECT_EQ(readers->createdCount("/music/b.mp3"), 0);
}

TEST(LocalPlaylistLoaderTest, PlaylistsShareAFilesTrackOnlyWhereTheirEntriesAndReaderAgree) {
    auto readers = std::make_shared<CountingReaderProvider>();
    // The table is what lets separate loads find each other's tracks. Without a metadata provider,
    // a track's texts are those of its entry, so the entries alone decide whether they agree.
    LocalPlaylistLoader loader(nullptr, readers, std::make_shared<Music::LocalTrackTable>());
    auto first = loader.load(nullptr, playlistInfo({entry("/music/a.mp3"), entry("/music/b.mp3")}), {});
    ASSERT_TRUE(first);

    Music::LocalTrackInfo otherB = entry("/music/b.mp3");
    otherB.metadata.title = "Other B";
    auto second = loader.load(
        nullptr,
        playlistInfo({entry("/music/a.mp3"), entry("/music/a.mp3"), otherB, entry("/music/b.mp3", "ID-B")}, "machine",
                     "/music/second.m3u"),
        {});
    ASSERT_TRUE(second);
    ASSERT_EQ(second->items.size(), 4u);
    const auto& items = second->items;
    // Path, source id, metadata and reader all match here, so both playlists hold the very same
    // track object.
    EXPECT_EQ(items[0]->track, first->items[0]->track);
    // The file's second entry keeps an item and a track of its own.
    EXPECT_EQ(items[1]->id.text, "1:/music/a.mp3");
    EXPECT_NE(items[1]->track, items[0]->track);
    EXPECT_EQ(second->tracks.size(), 4u);
    // Another title or source id is another track; the first playlist keeps its own.
    EXPECT_EQ(items[2]->track->metadata.title, "Other B");
    EXPECT_EQ(items[3]->track->trackId, "ID-B");
    EXPECT_NE(items[3]->track, first->items[1]->track);
    EXPECT_EQ(first->items[1]->track->metadata.title, "Source /music/b.mp3");
    EXPECT_EQ(first->items[1]->track->trackId, "");
    // Each of the four entries has a duration of 10, and the repeated file counts twice.
    EXPECT_EQ(second->totalDuration, 40);

    // The quick build finds the same track through the same reader; a new
    // reader of the file makes a new track.
    const Music::LocalPlaylistInfo third = playlistInfo({entry("/music/a.mp3")}, "machine", "/music/third.m3u");
    EXPECT_EQ(loader.quickLoad(third).playlist->items[0]->track, first->items[0]->track);
    readers->invalidate();
    auto reloaded = loader.load(nullptr, third, {});
    EXPECT_NE(reloaded->items[0]->track, first->items[0]->track);
    EXPECT_EQ(reloaded->items[0]->track->reader, readers->cachedReader("/music/a.mp3"));
    // The first playlist is not changed by the reload and keeps the reader it was built with.
    EXPECT_NE(first->items[0]->track->reader, reloaded->items[0]->track->reader);
}

}  // namespace
