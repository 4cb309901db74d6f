/*
 * Checks playlists and tracks as they stand on the watch. A track counts as present only with a
 * real path and the mark for it, and that state decides what fromPlaylist() keeps and what the
 * totals add up. Builders start from nothing, from a remote playlist with its content, or from any
 * playlist's description alone. The last tests pin the file names used on the watch and the form
 * of new unique names.
 */
#include "tests/support/ModelBuilders.h"

#include "music/library/RemoteFiles.h"
#include "music/library/RemotePlaylist.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

using namespace modeltest;

namespace {

// With nothing to take off, no copy is made: the pointers are compared, not the contents.
TEST(RemotePlaylistTest, FromPlaylistWithEveryTrackOnTheWatchIsTheSameObject) {
    auto playlist = remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b")}});
    EXPECT_EQ(playlist, Music::RemotePlaylist::fromPlaylist(playlist));
}

// Only the track is removed, never the item, so positions and ids stay those of the source. Of
// four entries, two keep a track; the missing b.mp3 ends up like c.mp3, which had none from the
// start.
TEST(RemotePlaylistTest, FromPlaylistTakesMissingTracksOffTheirItems) {
    // An entry without a track stays as it is.
    auto playlist = remotePlaylist({{"/m/a.mp3", remoteTrack("a")},
                                    {"/m/b.mp3", remoteTrack("b", false)},
                                    {"/m/a.mp3", remoteTrack("a2")},
                                    {"/m/c.mp3", nullptr}});
    auto filtered = Music::RemotePlaylist::fromPlaylist(playlist);
    ASSERT_NE(nullptr, filtered);
    ASSERT_NE(playlist, filtered);
    ASSERT_EQ(4u, filtered->items.size());
    for (size_t i = 0; i < playlist->items.size(); ++i)
        EXPECT_EQ(playlist->items[i]->id.text, filtered->items[i]->id.text);
    EXPECT_EQ(playlist->items[0]->track, filtered->items[0]->track);
    EXPECT_EQ(nullptr, filtered->items[1]->track);
    EXPECT_EQ(nullptr, filtered->items[3]->track);
    EXPECT_EQ(2u, filtered->tracks.size());
    // The removed track must be gone from the lookup too, not just from its item.
    EXPECT_EQ(nullptr, filtered->itemForTrack(playlist->items[1]->track));
    EXPECT_EQ(playlist->remotePath, filtered->remotePath);
    EXPECT_EQ(playlist->description.name, filtered->description.name);
    EXPECT_EQ(playlist->description.identity.text, filtered->description.identity.text);
    // Only the two remaining tracks count, each with half of these totals.
    EXPECT_EQ(2000, filtered->totalSizeInBytes);
    EXPECT_EQ(200, filtered->totalDuration);
}

// Null, an empty playlist and one without a present track all give null, so callers have to check
// the result before using it.
TEST(RemotePlaylistTest, FromPlaylistWithoutAnyTrackOnTheWatchGivesNothing) {
    EXPECT_EQ(nullptr, Music::RemotePlaylist::fromPlaylist(nullptr));
    EXPECT_EQ(nullptr, Music::RemotePlaylist::fromPlaylist(remotePlaylist({})));
    EXPECT_EQ(nullptr, Music::RemotePlaylist::fromPlaylist(
                           remotePlaylist({{"a", remoteTrack("a", false)}, {"b", nullptr}})));
}

// Size goes by path, not by key: the shared file counts once, 700 + 50 = 750, and the 9000 bytes
// of the missing track are left out.
TEST(RemotePlaylistTest, SizeCountsEachPathOnceAndOnlyFilesOnTheWatch) {
    Music::RemoteTrack::Builder builder;
    builder.track()->path = "/personal/x/a.sbc";
    builder.track()->trackId = "KEY-A";
    builder.track()->size = 700;
    builder.track()->state = Music::RemoteTrack::Present;
    auto a = builder.build();
    // Another key, same file on the watch.
    builder.track()->path = "/personal/x/a.sbc";
    builder.track()->trackId = "KEY-B";
    builder.track()->size = 700;
    builder.track()->state = Music::RemoteTrack::Present;
    auto sameFile = builder.build();

    auto playlist = remotePlaylist({{"1", a}, {"2", sameFile}, {"3", remoteTrack("b", true, 50)},
                                    {"4", remoteTrack("c", false, 9000)}});
    EXPECT_EQ(750, playlist->totalSizeInBytes);
    // The two hand-built tracks were given no duration and the missing one doesn't count, so the
    // 100 comes from "b" alone.
    EXPECT_EQ(100, playlist->totalDuration);
}

TEST(RemotePlaylistTest, SizesThatCannotBeTrueLeaveTheSizeUnknown) {
    // This is 2^62. Twice that is 2^63, one more than an int64_t holds, while huge + (huge - 1) is
    // exactly INT64_MAX and still a valid sum.
    const int64_t huge = INT64_MAX / 2 + 1;
    struct Case {
        const char* name;
        std::vector<int64_t> sizes;
        int64_t total;
    } const cases[] = {
        {"a sum beyond 64 bits", {huge, huge}, 0},
        {"the largest sum", {huge, huge - 1}, INT64_MAX},
        {"a negative size counts as nothing", {-5, INT64_MIN, 40}, 40},
    };
    for (const Case& c : cases) {
        Music::RemotePlaylist::Builder builder;
        // Each track gets a name of its own, so that none is left out as a second entry of the
        // same file.
        for (size_t i = 0; i < c.sizes.size(); ++i)
            builder.content()->addItem(std::to_string(i), remoteTrack(std::to_string(i), true, c.sizes[i]));
        EXPECT_EQ(c.total, builder.build()->totalSizeInBytes) << c.name;
    }
}

// The type of the source decides: a remote playlist brings its items and remote path along, a
// plain Playlist only its description.
TEST(RemotePlaylistTest, BuilderCopiesContentOrDescriptionOnly) {
    auto remote = remotePlaylist({{"/m/a.mp3", remoteTrack("a")}}, "On Watch");
    Music::RemotePlaylist::Builder fromRemote(remote);
    // Counting goes on from the copied items, so the same key gets counter 1. The source keeps its
    // single item, as the builder works on a copy.
    fromRemote.content()->addItem("/m/a.mp3", remoteTrack("a-again"));
    auto extended = fromRemote.build();
    EXPECT_EQ(2u, extended->items.size());
    EXPECT_EQ("1:/m/a.mp3", extended->items[1]->id.text);
    EXPECT_EQ(remote->remotePath, extended->remotePath);
    EXPECT_EQ(1u, remote->items.size());

    auto local = localPlaylist({{"/m/a.mp3", localTrack("/m/a.mp3")}}, "From PC");
    // The braces matter: with parentheses, this line would declare a function taking a parameter
    // named local.
    Music::RemotePlaylist::Builder fromLocal{std::shared_ptr<const Music::Playlist>(local)};
    auto planned = fromLocal.build();
    EXPECT_EQ("From PC", planned->description.name);
    EXPECT_TRUE(planned->items.empty());
    EXPECT_EQ("", planned->remotePath);
}

TEST(RemotePlaylistTest, ClearContentKeepsTheDescription) {
    auto playlist = remotePlaylist({{"/m/a.mp3", remoteTrack("a")}}, "Kept");
    Music::RemotePlaylist::Builder builder(playlist);
    // Clearing also resets the counters and the tracks: the same key starts at 0 again below, not
    // at 1.
    builder.clearContent();
    builder.content()->addItem("/m/a.mp3", nullptr);
    auto cleared = builder.build();
    EXPECT_EQ("Kept", cleared->description.name);
    EXPECT_EQ(playlist->remotePath, cleared->remotePath);
    ASSERT_EQ(1u, cleared->items.size());
    EXPECT_EQ("0:/m/a.mp3", cleared->items[0]->id.text);
    EXPECT_TRUE(cleared->tracks.empty());
}

// Being marked present is not enough: an empty path or a bare "/" names no file and gives Missing.
TEST(RemoteTrackTest, FileIsOnTheWatchOnlyUnderARealPathMarkedPresent) {
    struct Case {
        std::string path;
        bool present;
        int state;
    } cases[] = {
        {"/personal/f/k.sbc", true, Music::RemoteTrack::Present},
        {"/personal/f/k.sbc", false, Music::RemoteTrack::Missing},
        {"", true, Music::RemoteTrack::Missing},
        {"/", true, Music::RemoteTrack::Missing},
    };
    for (const Case& c : cases) {
        Music::RemoteTrack::Builder builder;
        builder.setKey("K");
        builder.setPath(c.path, c.present);
        builder.setSize(321);
        auto track = builder.build();
        EXPECT_EQ(c.state, track->state) << c.path;
        EXPECT_EQ(c.state != Music::RemoteTrack::Present, track->isInvalid()) << c.path;
        // The size stays as set even when the track is Missing, unlike a local track, whose size
        // is 0 unless it is Ok. Leaving such tracks out of the total is up to the playlist.
        EXPECT_EQ(321, track->sizeInBytes()) << c.path;
        EXPECT_EQ("K", track->key());
        EXPECT_EQ(c.path, track->path);
    }
    // A track whose path was never set starts out as Missing.
    Music::RemoteTrack::Builder fresh;
    EXPECT_EQ(Music::RemoteTrack::Missing, fresh.build()->state);
}

// Key, path and size describe the local file, so they stay behind. The new track is Missing until
// it is given a path on the watch.
TEST(RemoteTrackTest, BuiltFromAnotherTrackTakesOnlyItsMetadata) {
    auto local = localTrack("/m/a.mp3", 215, 5000, "KEY");
    Music::RemoteTrack::Builder builder(*local);
    auto track = builder.build();
    EXPECT_EQ(local->metadata, track->metadata);
    EXPECT_EQ("", track->key());
    EXPECT_EQ("", track->path);
    EXPECT_EQ(0, track->sizeInBytes());
    EXPECT_EQ(Music::RemoteTrack::Missing, track->state);
}

// Both playlist name functions give the same name, and the master path is the root, a slash and
// the master file name.
TEST(RemoteFilesTest, FixedNames) {
    EXPECT_EQ("/personal", Music::RemoteFiles::musicRootPath());
    EXPECT_EQ("playlists.jspf", Music::RemoteFiles::masterPlaylistFileName());
    EXPECT_EQ("playlist.jspf", Music::RemoteFiles::playlistFileName());
    EXPECT_EQ("playlist.jspf", Music::RemoteFiles::playlistFileName2());
    EXPECT_EQ("/personal/playlists.jspf", Music::RemoteFiles::masterPlaylistPath());
    EXPECT_EQ("sbc", Music::RemoteFiles::audioFileExtension());
}

// 36 characters are 32 hex digits and four hyphens, in groups of 8, 4, 4, 4 and 12.
TEST(RemoteFilesTest, NewUniqueNameIsALowerCaseUuid) {
    const std::string name = Music::RemoteFiles::newUniqueName();
    ASSERT_EQ(36u, name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // In the other branch isupper() runs only once isxdigit() has passed, so it never gets a
        // negative char.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ('-', name[i]) << name;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(name[i])) && !std::isupper(name[i])) << name;
    }
    EXPECT_NE(name, Music::RemoteFiles::newUniqueName());
}

}  // namespace
