/*
 * Checks the value types behind a local playlist, from the texts that identify a playlist or an
 * entry up to whole playlists. A track takes its state, key and size from the reader it is built
 * with. Entries then go into a playlist builder under a key, which together with a counter forms
 * their id, and build() hands out the playlist with its totals and its lookups by id and by track.
 * A builder is expected to be empty again after build().
 */
#include "tests/support/ModelBuilders.h"

#include "music/audio/TrackMetadata.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/LocalTrack.h"
#include "music/library/PlaylistIdentity.h"
#include "music/library/PlaylistItemId.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

using namespace modeltest;

namespace {

// One row: the three constructor arguments, then the text they must give.
struct IdentityCase {
    const char* device;
    const char* id;
    const char* location;
    const char* text;
};

// The text needs a device and at least one of id and location, otherwise it is empty. An empty
// part keeps its colon, so a missing id gives "GUID::C:/Music/a.m3u" and a missing location
// "GUID:pid:".
TEST(PlaylistIdentityTest, TextJoinsTheThreeSourcesOrIsEmpty) {
    const IdentityCase cases[] = {
        {"", "id", "loc", ""},
        {"GUID", "", "", ""},
        {"GUID", "", "C:/Music/a.m3u", "GUID::C:/Music/a.m3u"},
        {"GUID", "pid", "", "GUID:pid:"},
        {"GUID", "abc", "database", "GUID:abc:database"},
    };
    for (const IdentityCase& c : cases) {
        Music::PlaylistIdentity identity(c.device, c.id, c.location);
        EXPECT_EQ(c.text, identity.text) << c.device << "|" << c.id << "|" << c.location;
    }
}

// The text is stored, not worked out on reading, so a changed source shows only after update(). It
// is rebuilt from the sources each time: after the device was cleared and set again, the id "pid"
// is back in the text.
TEST(PlaylistIdentityTest, UpdateFollowsEveryChangeOfASource) {
    Music::PlaylistIdentity identity("GUID", "pid", "");
    identity.sourceDevice.clear();
    identity.update();
    EXPECT_EQ("", identity.text);
    identity.sourceDevice = "OTHER";
    identity.update();
    EXPECT_EQ("OTHER:pid:", identity.text);
}

// With the counter in front, the first colon ends it even if the key has colons of its own, as
// "C:/a.mp3" does. As with the identity, a changed counter needs update() to reach the text.
TEST(PlaylistItemIdTest, TextIsCounterThenKey) {
    Music::PlaylistItemId id("C:/a.mp3", 0);
    EXPECT_EQ("0:C:/a.mp3", id.text);
    id.counter = 12;
    id.update();
    EXPECT_EQ("12:C:/a.mp3", id.text);
}

TEST(TrackMetadataTest, EqualityAndUpdateFrom) {
    Music::TrackMetadata a = metadata("Song", 200);
    Music::TrackMetadata b = a;
    EXPECT_TRUE(a == b);
    // Differs from the other title in case alone, so the comparison must be case-sensitive.
    b.title = "song";
    EXPECT_FALSE(a == b);
    b = a;
    b.duration = 201;
    EXPECT_FALSE(a == b);

    // Empty texts keep ours; the duration is always taken, even 0.
    Music::TrackMetadata update;
    // All else in the update keeps its default, so this one call shows both rules: "Song" and
    // "Album" survive, while the 200 seconds become 0.
    update.artist = "New Artist";
    a.updateFrom(update);
    EXPECT_EQ("Song", a.title);
    EXPECT_EQ("New Artist", a.artist);
    EXPECT_EQ("Album", a.album);
    EXPECT_EQ(0, a.duration);
}

// The key is chosen on each call, so setting the source id takes effect without an update() and
// wins although the path is still there.
TEST(LocalTrackInfoTest, ItemKeyIsTheSourceIdElseThePath) {
    Music::LocalTrackInfo info;
    info.path = "/music/a.mp3";
    EXPECT_EQ("/music/a.mp3", info.itemKey());
    info.sourceId = "ABCDEF0123";
    EXPECT_EQ("ABCDEF0123", info.itemKey());
}

// One row: what the track is built from, then the state, key and size expected of it. With reader
// false no reader is attached, and readerError and readerKey play no part.
struct StateCase {
    const char* name;
    const char* path;
    bool reader;
    int readerError;
    const char* readerKey;
    int state;
    const char* key;
    int64_t size;
};

// Only a track with a path and an error-free reader with a usable key becomes Ok; every other row
// ends with an empty key and size 0. An empty path outweighs a good reader. Error 1 means Missing
// and 3 Unsupported, while 2 and the unknown 7 both end as Failed.
TEST(LocalTrackTest, BuildDerivesStateKeyAndSizeFromTheReader) {
    const StateCase cases[] = {
        {"read", "/m/a.mp3", true, 0, "0123456789ABCDEF0123456789ABCDEF", Music::LocalTrack::Ok,
         "0123456789ABCDEF0123456789ABCDEF", 4680},
        {"not read yet", "/m/a.mp3", false, 0, "", Music::LocalTrack::NoReader, "", 0},
        {"no path", "", true, 0, "0123456789ABCDEF0123456789ABCDEF", Music::LocalTrack::Missing, "", 0},
        {"stub reader", "/m/a.mp3", true, 1, "", Music::LocalTrack::Missing, "", 0},
        {"setup failed", "/m/a.mp3", true, 2, "", Music::LocalTrack::Failed, "", 0},
        {"unknown error", "/m/a.mp3", true, 7, "", Music::LocalTrack::Failed, "", 0},
        {"protected", "/m/a.m4p", true, 3, "", Music::LocalTrack::Unsupported, "", 0},
        // The file vanished between opening and hashing: the digest of no
        // data must not pass for the content of the track.
        {"vanished", "/m/a.mp3", true, 0, "D41D8CD98F00B204E9800998ECF8427E", Music::LocalTrack::Missing, "", 0},
        {"ok without key", "/m/a.mp3", true, 0, "", Music::LocalTrack::Missing, "", 0},
    };
    for (const StateCase& c : cases) {
        Music::LocalTrackInfo info;
        info.path = c.path;
        // Unlike the reader's key, the source id must come through as trackId in every state, also
        // where key() is empty.
        info.sourceId = "src";
        info.metadata = metadata("T");
        Music::LocalTrack::Builder builder;
        builder.setInfo(info);
        if (c.reader) {
            // The fake hands its key out only without error, like a reader.
            builder.track()->reader = std::make_shared<FakeReader>(c.readerError, c.readerKey, 4680);
        }
        // The state is derived here, so the reader has to be in place before this call.
        Music::LocalTrackPtr track = builder.build();
        EXPECT_EQ(c.state, track->state) << c.name;
        EXPECT_EQ(c.key, track->key()) << c.name;
        EXPECT_EQ(c.size, track->sizeInBytes()) << c.name;
        EXPECT_EQ(c.state != Music::LocalTrack::Ok, track->isInvalid()) << c.name;
        EXPECT_EQ("src", track->trackId) << c.name;
        EXPECT_EQ(c.path, track->path) << c.name;
    }
}

// Had the builder kept its track, the second build would return the same object, or at least the
// first one's path.
TEST(LocalTrackTest, BuilderStartsOverAfterBuild) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = "/m/a.mp3";
    Music::LocalTrackPtr first = builder.build();
    Music::LocalTrackPtr second = builder.build();
    EXPECT_NE(first, second);
    EXPECT_EQ("", second->path);
}

// Duration counts every entry, 3 * 100 + 50 = 350, but size counts each file once, 1000 + 300 =
// 1300. Counters run per key, so b.mp3 starts at 0 between the entries of a.mp3.
TEST(PlaylistContentTest, TheSameFileThreeTimesGetsCountersInOrderAndCountsOnceInSize) {
    // Three entries of one file, each its own track object, no source id.
    auto playlist = localPlaylist({{"/m/a.mp3", localTrack("/m/a.mp3", 100, 1000)},
                                   {"/m/a.mp3", localTrack("/m/a.mp3", 100, 1000)},
                                   {"/m/b.mp3", localTrack("/m/b.mp3", 50, 300)},
                                   {"/m/a.mp3", localTrack("/m/a.mp3", 100, 1000)}});
    ASSERT_EQ(4u, playlist->items.size());
    EXPECT_EQ("0:/m/a.mp3", playlist->items[0]->id.text);
    EXPECT_EQ("1:/m/a.mp3", playlist->items[1]->id.text);
    EXPECT_EQ("0:/m/b.mp3", playlist->items[2]->id.text);
    EXPECT_EQ("2:/m/a.mp3", playlist->items[3]->id.text);
    EXPECT_EQ(350, playlist->totalDuration);
    EXPECT_EQ(1300, playlist->totalSizeInBytes);
    EXPECT_EQ(playlist->items[3], playlist->itemForId("2:/m/a.mp3"));
    EXPECT_EQ(nullptr, playlist->itemForId("3:/m/a.mp3"));
    EXPECT_EQ(playlist->items[2], playlist->itemForTrack(playlist->items[2]->track));
}

// Ids depend on the keys and their order alone. Each build makes new track objects, and one entry
// has none, yet both give 0:k, 1:k and 0:j.
TEST(PlaylistContentTest, RebuildingFromTheSameEntriesGivesTheSameIds) {
    auto build = [] {
        return localPlaylist({{"k", localTrack("/m/a.mp3")}, {"k", localTrack("/m/b.mp3")}, {"j", nullptr}});
    };
    auto first = build();
    auto second = build();
    ASSERT_EQ(first->items.size(), second->items.size());
    for (size_t i = 0; i < first->items.size(); ++i)
        EXPECT_EQ(first->items[i]->id.text, second->items[i]->id.text);
}

// No two ids can meet because the digits up to the first colon are the counter and all the rest is
// the key: "1:a" is the second "a", and the key "1:a" itself becomes "0:1:a".
TEST(PlaylistContentTest, IdsCountEachKeyOnItsOwnWhateverTheKeysLookLike) {
    // A key may itself read as "counter:key"; its ids still never meet another's.
    struct Case {
        const char* key;
        const char* id;
    } const cases[] = {{"a", "0:a"}, {"0:a", "0:0:a"}, {"a", "1:a"}, {"1:a", "0:1:a"}, {"a", "2:a"}, {"", "0:"},
                       {"0:a", "1:0:a"}, {"", "1:"}};
    Music::LocalPlaylist::Builder builder;
    for (const Case& c : cases)
        EXPECT_EQ(c.id, builder.content()->addItem(c.key, nullptr)->id.text) << c.key;

    // A playlist file from the watch may repeat one key many thousand times:
    // each entry still gets the next counter, without a search over the ones
    // before (which took minutes).
    Music::LocalPlaylist::Builder repeated;
    const std::string key(50, 'k');
    for (int i = 0; i < 20000; ++i)
        repeated.content()->addItem(key, nullptr);
    auto playlist = repeated.build();
    ASSERT_EQ(20000u, playlist->items.size());
    // Counters start at 0, so the last of 20,000 is 19999. With a single key, the counter is also
    // the position in items.
    EXPECT_EQ("19999:" + key, playlist->items.back()->id.text);
    EXPECT_EQ(playlist->items[12345], playlist->itemForId("12345:" + key));
}

// A track object belongs to one item. Adding it again returns that item and ignores the new key,
// so no id is made for "other key".
TEST(PlaylistContentTest, AddingTheSameTrackObjectAgainReturnsTheFirstItem) {
    Music::LocalPlaylist::Builder builder;
    Music::LocalTrackPtr track = localTrack("/m/a.mp3");
    auto first = builder.content()->addItem("/m/a.mp3", track);
    auto again = builder.content()->addItem("other key", track);
    EXPECT_EQ(first, again);
    EXPECT_EQ(1u, builder.current()->items.size());
    EXPECT_EQ(1u, builder.current()->tracks.size());
    EXPECT_EQ(nullptr, builder.current()->itemForId("0:other key"));

    // Entries without a track are items, never tracks.
    builder.content()->addItem("/m/gone.mp3", nullptr);
    // Two null tracks are not taken for the same track: both become items, with counters 0 and 1,
    // which makes 1 + 2 = 3 items.
    builder.content()->addItem("/m/gone.mp3", nullptr);
    EXPECT_EQ(3u, builder.current()->items.size());
    EXPECT_EQ(1u, builder.current()->tracks.size());
    EXPECT_EQ("1:/m/gone.mp3", builder.current()->items[2]->id.text);
}

// The keys include a repeated one, an empty one, and ID-9 before ID-10, whose order as text
// differs from their order as numbers. A lookup must cope with all of them.
TEST(LocalPlaylistTest, ABuiltPlaylistFindsEachItemByItsIdAndItsTrackAsItsBuilderDid) {
    Music::LocalPlaylist::Builder builder;
    const char* const keys[] = {"/m/b.mp3", "ID-9", "/m/a.mp3", "", "/m/b.mp3", "ID-10", "/m/gone.mp3", "/m/b.mp3"};
    for (const char* key : keys)
        builder.content()->addItem(key, std::string(key) == "/m/gone.mp3" ? nullptr : localTrack(key));
    const auto growing = builder.current();
    // Copied out before build(), so that the expected values don't depend on what building does to
    // the growing playlist.
    std::vector<std::pair<std::string, Music::LocalTrackPtr>> expected;
    for (const auto& item : growing->items)
        expected.emplace_back(item->id.text, item->track);

    auto playlist = builder.build();
    ASSERT_EQ(expected.size(), playlist->items.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(playlist->items[i], playlist->itemForId(expected[i].first));
        // The entry for gone.mp3 has no track to look up; a null track finds nothing, as checked
        // below.
        if (expected[i].second) {
            EXPECT_EQ(playlist->items[i], playlist->itemForTrack(expected[i].second));
        }
    }
    // Near misses: 3 is one past the counters 0 to 2 of b.mp3, "0:ID-1" is only the start of
    // "0:ID-10", and the last one runs a letter past a real id.
    for (const char* absent : {"3:/m/b.mp3", "0:/m/c.mp3", "0:ID-1", "", "1:", "0:/m/gone.mp3x"})
        EXPECT_EQ(nullptr, playlist->itemForId(absent)) << absent;
    // Tracks are found by object, not by path: a new track of the same file is unknown to the
    // playlist.
    EXPECT_EQ(nullptr, playlist->itemForTrack(localTrack("/m/a.mp3")));
    EXPECT_EQ(nullptr, playlist->itemForTrack(nullptr));
}

TEST(LocalPlaylistTest, InvalidTracksKeepTheirPlaceButCountNeither) {
    auto playlist = localPlaylist({{"/m/a.mp3", localTrack("/m/a.mp3", 100, 1000)},
                                   {"/m/stub.mp3", localTrackWithReaderError("/m/stub.mp3", 1)},
                                   {"/m/drm.m4p", localTrackWithReaderError("/m/drm.m4p", 3)},
                                   {"/m/new.mp3", unreadLocalTrack("/m/new.mp3")}});
    EXPECT_EQ(4u, playlist->items.size());
    EXPECT_EQ(100, playlist->totalDuration);
    EXPECT_EQ(1000, playlist->totalSizeInBytes);
    EXPECT_EQ(Music::LocalTrack::Missing, playlist->items[1]->track->state);
    // The unread track is the cause. A reader that reported an error has answered, and such a
    // track alone leaves a playlist complete, as the test of complete below shows with error 1.
    EXPECT_FALSE(playlist->complete);
}

// A total outside the range of an int is given as 0 instead of a wrapped or cut number.
TEST(LocalPlaylistTest, ADurationBeyondAnIntIsUnknown) {
    // 1,001 tracks of the longest duration a track may hold.
    Music::LocalPlaylist::Builder builder;
    for (int i = 0; i < 1001; ++i)
        builder.content()->addItem(std::to_string(i), localTrack("/m/" + std::to_string(i), INT_MAX));
    EXPECT_EQ(0, builder.build()->totalDuration);
    auto negative = localPlaylist({{"a", localTrack("/m/a", INT_MIN)}, {"b", localTrack("/m/b", INT_MIN)}});
    EXPECT_EQ(0, negative->totalDuration);
    // The limit itself still counts: INT_MAX - 1 and 1 add up to exactly INT_MAX.
    auto longest = localPlaylist({{"a", localTrack("/m/a", INT_MAX - 1)}, {"b", localTrack("/m/b", 1)}});
    EXPECT_EQ(INT_MAX, longest->totalDuration);
}

TEST(LocalPlaylistTest, CompleteUnlessATrackWaitsForItsReader) {
    auto empty = localPlaylist({});
    EXPECT_TRUE(empty->complete);
    EXPECT_EQ(0, empty->totalDuration);
    EXPECT_EQ(0, empty->totalSizeInBytes);

    auto allRead = localPlaylist({{"a", localTrack("/m/a.mp3")}, {"b", localTrackWithReaderError("/m/b", 1)}});
    EXPECT_TRUE(allRead->complete);
}

TEST(LocalPlaylistTest, BuilderCopiesDescriptionAndStartsOver) {
    auto source = localPlaylist({{"a", localTrack("/m/a.mp3")}}, "Road Trip");
    Music::LocalPlaylist::Builder builder;
    builder.copyDescriptionFrom(source);
    // A null source must change nothing, or the name copied just before would be lost.
    builder.copyDescriptionFrom(nullptr);
    auto copy = builder.build();
    EXPECT_EQ("Road Trip", copy->description.name);
    EXPECT_EQ(source->description.identity.text, copy->description.identity.text);
    EXPECT_TRUE(copy->items.empty());
    // After build() the description is gone as well, not only the items.
    EXPECT_EQ("", builder.current()->description.name);
}

}  // namespace
