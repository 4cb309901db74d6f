/*
 * Checks how a playlist on the PC and its copy on the watch are merged, from single tracks up to
 * the views shown to callers. MergedTrack compares the two sides of one entry, MergedPlaylist
 * combines entries, order and name into one state and a byte count, and MVUniversalPlaylist
 * presents the result. Tables list the combinations with their expected states; helpers from the
 * model builders make the two sides. The last test covers how a sync operation recognises the
 * tracks it was given.
 */
#include "tests/support/ModelBuilders.h"

#include "music/library/MVUniversalPlaylist.h"
#include "music/library/MVUniversalPlaylistSyncOperation.h"
#include "music/library/MVUniversalPlaylistTrack.h"
#include "music/library/MergedPlaylist.h"
#include "music/library/MergedTrack.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace modeltest;

namespace {

// The conditions a local file can be in. None means there is no local track at all, while NoReader
// is a track whose file has not been read yet.
enum class Local { None, Ok, NoReader, Missing, Failed, Unsupported };

Music::LocalTrackPtr makeLocal(Local kind, const Music::TrackMetadata& meta, const std::string& key) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = "/m/a.mp3";
    builder.track()->metadata = meta;
    // The reader's first argument is its state: 0 for a read file, 1 to 3 for the failures. The
    // merged track reports them one higher, as 2 to 4, because 1 stands for a track without a
    // reader.
    switch (kind) {
    case Local::None:
        return nullptr;
    case Local::Ok:
        builder.track()->reader = std::make_shared<FakeReader>(0, key, 100);
        break;
    case Local::NoReader:
        break;
    case Local::Missing:
        builder.track()->reader = std::make_shared<FakeReader>(1, "", 0);
        break;
    case Local::Failed:
        builder.track()->reader = std::make_shared<FakeReader>(2, "", 0);
        break;
    case Local::Unsupported:
        builder.track()->reader = std::make_shared<FakeReader>(3, "", 0);
        break;
    }
    return builder.build();
}

struct MergeCase {
    Local local;
    // -1: no remote track.
    int remoteState;
    bool sameMetadata;
    bool sameKey;
    int state;
    // A local track that is absent gives 2, the same value as a missing file.
    int localState;
    // Differs from remoteState just when there is no remote track: -1 goes in and 2 comes out, the
    // same as for a track the watch lacks.
    int remoteStateAfter;
};

TEST(MergedTrackTest, StateFromBothSides) {
    using M = Music::MergedTrack;
    // With a usable or unread local file, remote state 2 or no remote track means upload, even
    // when metadata and key agree. With remote state 0 both are compared, and one difference is
    // enough: the second row has equal metadata but "KEY" against "OTHER" and is Modified.
    const MergeCase cases[] = {
        {Local::Ok, 0, true, true, M::InSync, 0, 0},
        {Local::Ok, 0, true, false, M::Modified, 0, 0},
        {Local::Ok, 0, false, true, M::Modified, 0, 0},
        {Local::Ok, 2, true, true, M::NeedsUpload, 0, 2},
        {Local::Ok, -1, true, true, M::NeedsUpload, 0, 2},
        // Not read yet: metadata alone decides, the key is unknown.
        {Local::NoReader, 0, true, false, M::InSync, 1, 0},
        {Local::NoReader, 0, false, true, M::Modified, 1, 0},
        {Local::NoReader, 2, true, true, M::NeedsUpload, 1, 2},
        {Local::NoReader, -1, true, true, M::NeedsUpload, 1, 2},
        // The local file cannot be read: only the watch's copy counts.
        {Local::Missing, 0, true, true, M::RemoteOnly, 2, 0},
        {Local::Failed, 0, true, true, M::RemoteOnly, 3, 0},
        {Local::Unsupported, 2, true, true, M::RemoteOnly, 4, 2},
        {Local::None, 0, true, true, M::RemoteOnly, 2, 0},
        {Local::None, 2, true, true, M::RemoteOnly, 2, 2},
    };
    for (const MergeCase& c : cases) {
        Music::TrackMetadata localMeta = metadata("Song");
        Music::TrackMetadata remoteMeta = localMeta;
        // One differing field is enough to make the metadata unequal.
        if (!c.sameMetadata)
            remoteMeta.album = "Other Album";
        Music::LocalTrackPtr local = makeLocal(c.local, localMeta, "KEY");
        Music::RemoteTrackPtr remote;
        // Below 0 the pointer stays null, which stands for an entry the watch does not have.
        if (c.remoteState >= 0) {
            Music::RemoteTrack::Builder builder;
            builder.track()->metadata = remoteMeta;
            // This is what the merge compares with the key of the local reader, which is "KEY" for
            // a read file.
            builder.track()->trackId = c.sameKey ? "KEY" : "OTHER";
            builder.track()->state = c.remoteState;
            remote = builder.build();
        }
        auto merged = Music::MergedTrack::create(Music::PlaylistItemId("/m/a.mp3", 0), local, remote);
        // Names the row in a failure message, since the cases share one loop.
        const std::string label = "local " + std::to_string(static_cast<int>(c.local)) + " remote " +
                                  std::to_string(c.remoteState) + " meta " + std::to_string(c.sameMetadata) +
                                  " key " + std::to_string(c.sameKey);
        ASSERT_NE(nullptr, merged) << label;
        EXPECT_EQ(c.state, merged->state) << label;
        EXPECT_EQ(c.localState, merged->localState) << label;
        EXPECT_EQ(c.remoteStateAfter, merged->remoteState) << label;
        // The item id text is the number, a colon and the path.
        EXPECT_EQ("0:/m/a.mp3", merged->id.text) << label;
    }
    // With neither side there is nothing to merge, and the result is null instead of an empty
    // track.
    EXPECT_EQ(nullptr, Music::MergedTrack::create(Music::PlaylistItemId("k", 0), nullptr, nullptr));
}

// The watch's files hold a long title cut: a track whose watch copy holds
// what the watch could be given is in sync, and no sync ever makes it more so.
TEST(MergedTrackTest, ALongTitleTheWatchHoldsCutIsInSync) {
    using M = Music::MergedTrack;
    // 100 characters over the limit, so the cut really removes something.
    const std::string title(Music::TrackMetadata::kLongestText + 100, 't');
    const std::string kept = title.substr(0, Music::TrackMetadata::kLongestText);
    const struct {
        std::string remoteTitle;
        int state;
    } cases[] = {
        {title, M::InSync},
        {kept, M::InSync},
        {kept.substr(1), M::Modified},
    };
    // The full title and the title cut at the limit both count as equal. A title one character
    // shorter than the cut is Modified, so the rule is no loose prefix match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remoteTitle.size());
        Music::RemoteTrack::Builder builder;
        builder.track()->metadata = metadata(title);
        // Replaced after the metadata is built from the full title, so the title is the sole
        // possible difference between the sides.
        builder.track()->metadata.title = c.remoteTitle;
        builder.track()->trackId = "KEY";
        builder.track()->state = Music::RemoteTrack::Present;
        const auto merged = M::create(Music::PlaylistItemId("/m/a.mp3", 0),
                                      makeLocal(Local::Ok, metadata(title), "KEY"), builder.build());
        ASSERT_NE(nullptr, merged);
        EXPECT_EQ(c.state, merged->state);
    }
}

// Entries that exist on one side go through their own factories, which take a playlist item
// instead of two tracks. An item without a track gives null, and so does a null item on the local
// side.
TEST(MergedTrackTest, OneSidedFactories) {
    auto local = localPlaylist({{"ok", localTrack("/m/ok.mp3")},
                                {"new", unreadLocalTrack("/m/new.mp3")},
                                {"gone", localTrackWithReaderError("/m/gone.mp3", 1)},
                                {"empty", nullptr}});
    EXPECT_EQ(Music::MergedTrack::NeedsUpload, Music::MergedTrack::createFromLocal(local->items[0])->state);
    EXPECT_EQ(Music::MergedTrack::NeedsUpload, Music::MergedTrack::createFromLocal(local->items[1])->state);
    // An unreadable file without a watch copy can be neither uploaded nor kept, so it gets a state
    // of its own and not RemoteOnly, which create() gives when a remote track exists.
    auto gone = Music::MergedTrack::createFromLocal(local->items[2]);
    EXPECT_EQ(Music::MergedTrack::NotTransferable, gone->state);
    EXPECT_EQ(Music::LocalTrack::Missing, gone->localState);
    EXPECT_EQ(0, gone->remoteState);
    EXPECT_EQ(nullptr, Music::MergedTrack::createFromLocal(local->items[3]));
    EXPECT_EQ(nullptr, Music::MergedTrack::createFromLocal(nullptr));

    auto remote = remotePlaylist({{"a", remoteTrack("a", false)}, {"b", nullptr}});
    auto onlyRemote = Music::MergedTrack::createFromRemote(remote->items[0]);
    EXPECT_EQ(Music::MergedTrack::RemoteOnly, onlyRemote->state);
    // The side that does not exist is reported as 0 here, while create() reports 2 for a null
    // local track.
    EXPECT_EQ(0, onlyRemote->localState);
    EXPECT_EQ(2, onlyRemote->remoteState);
    EXPECT_EQ(nullptr, Music::MergedTrack::createFromRemote(remote->items[1]));
}

// The local side of most playlist cases: two read tracks.
std::shared_ptr<const Music::LocalPlaylist> twoTrackLocal(const std::string& name = "Mix") {
    // The sizes 1000 and 600 make the total of 1600 that the byte counts below start from.
    return localPlaylist({{"/m/a.mp3", localTrack("a", 100, 1000)}, {"/m/b.mp3", localTrack("b", 100, 600)}}, name);
}

struct PlaylistCase {
    const char* name;
    std::shared_ptr<const Music::RemotePlaylist> remote;
    int state;
};

TEST(MergedPlaylistTest, StateOfALocalPlaylistAndItsWatchCopy) {
    using P = Music::MergedPlaylist;
    // Each row is merged with the two-track local playlist "Mix". To be in sync, name, order,
    // entries and content must agree; one deviation makes the playlist Modified. An extra watch
    // entry counts even when it has no track behind it.
    const PlaylistCase cases[] = {
        {"equal", remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b")}}), P::InSync},
        {"renamed on the watch",
         remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b")}}, "Old Name"), P::Modified},
        {"swapped on the watch", remotePlaylist({{"/m/b.mp3", remoteTrack("b")}, {"/m/a.mp3", remoteTrack("a")}}),
         P::Modified},
        {"extra entry on the watch",
         remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b")}, {"/m/c.mp3", remoteTrack("c")}}),
         P::Modified},
        {"extra watch entry without a track",
         remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b")}, {"/m/c.mp3", nullptr}}),
         P::Modified},
        {"track missing on the watch",
         remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b", false)}}), P::Modified},
        {"other content on the watch",
         remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b", true, 600, "OLD")}}),
         P::Modified},
        {"entry not yet on the watch", remotePlaylist({{"/m/a.mp3", remoteTrack("a")}}), P::Modified},
    };
    for (const PlaylistCase& c : cases) {
        // The identities of both sides have to match, or create() returns null before any state is
        // worked out.
        auto merged = Music::MergedPlaylist::create(twoTrackLocal(), c.remote);
        ASSERT_NE(nullptr, merged) << c.name;
        EXPECT_EQ(c.state, merged->state) << c.name;
    }
}

TEST(MergedPlaylistTest, InSyncPlaylistHasInSyncTracksAndNothingToTransfer) {
    auto merged = Music::MergedPlaylist::create(
        twoTrackLocal(), remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b")}}));
    ASSERT_EQ(2u, merged->tracks().size());
    for (const auto& track : merged->tracks())
        EXPECT_EQ(Music::MergedTrack::InSync, track->state);
    // In sync means no bytes to move and nothing to sync, although a watch copy exists.
    EXPECT_EQ(0, merged->bytesToTransfer());
    EXPECT_FALSE(merged->isSyncable());
    EXPECT_TRUE(merged->hasRemote());
    EXPECT_EQ(Music::PlaylistIdentity("machine", "pl-1", "database").text, merged->identity());
}

TEST(MergedPlaylistTest, UnreadableLocalFileKeptOnTheWatchIsRemoteOnly) {
    auto local = localPlaylist({{"/m/a.mp3", localTrack("a")}, {"/m/b.mp3", localTrackWithReaderError("b", 1)}});
    auto merged = Music::MergedPlaylist::create(
        local, remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b")}}));
    // The entry is matched by its item id and keeps its local place at index 1. Its watch copy is
    // what remains usable, and the playlist counts as Modified although the watch holds both
    // tracks.
    ASSERT_EQ(2u, merged->tracks().size());
    EXPECT_EQ(Music::MergedTrack::RemoteOnly, merged->tracks()[1]->state);
    EXPECT_EQ(Music::MergedPlaylist::Modified, merged->state);
}

TEST(MergedPlaylistTest, UnreadableLocalOnlyEntryIsLeftOutOfTheOrder) {
    auto local = localPlaylist({{"/m/a.mp3", localTrack("a")},
                                {"/m/gone.mp3", localTrackWithReaderError("gone", 1)},
                                {"/m/b.mp3", localTrack("b")}});
    // The unreadable entry is skipped when the orders are compared: a, gone, b becomes a, b, which
    // equals the watch. It still appears in the track list, so callers can show it.
    auto merged = Music::MergedPlaylist::create(
        local, remotePlaylist({{"/m/a.mp3", remoteTrack("a")}, {"/m/b.mp3", remoteTrack("b")}}));
    EXPECT_EQ(Music::MergedPlaylist::InSync, merged->state);
    ASSERT_EQ(3u, merged->tracks().size());
    EXPECT_EQ(Music::MergedTrack::NotTransferable, merged->tracks()[1]->state);
}

TEST(MergedPlaylistTest, WatchOnlyEntriesComeFirstInTheWatchOrder) {
    // Entries found just on the watch, y and x, go to the front in their watch order; a and b
    // follow in local order. Matching a with its watch copy moves it behind x, although the watch
    // has it between y and x.
    auto merged = Music::MergedPlaylist::create(
        twoTrackLocal(), remotePlaylist({{"/m/y.mp3", remoteTrack("y")},
                                         {"/m/a.mp3", remoteTrack("a")},
                                         {"/m/x.mp3", remoteTrack("x")}}));
    ASSERT_EQ(4u, merged->tracks().size());
    EXPECT_EQ("0:/m/y.mp3", merged->tracks()[0]->id.text);
    EXPECT_EQ("0:/m/x.mp3", merged->tracks()[1]->id.text);
    EXPECT_EQ("0:/m/a.mp3", merged->tracks()[2]->id.text);
    EXPECT_EQ("0:/m/b.mp3", merged->tracks()[3]->id.text);
    EXPECT_EQ(Music::MergedTrack::NeedsUpload, merged->tracks()[3]->state);
    // The watch holds a and the two extra files (3000), the PC a and b (1600).
    EXPECT_EQ(1600 - 3000, merged->bytesToTransfer());
    // A negative byte count does not stop a sync: the playlist can be synced although the watch
    // would end up with fewer bytes.
    EXPECT_TRUE(merged->isSyncable());
}

TEST(MergedPlaylistTest, OneSidedPlaylists) {
    // Without a watch copy the full local size has to be transferred, 1000 + 600.
    auto localOnly = Music::MergedPlaylist::create(twoTrackLocal(), nullptr);
    EXPECT_EQ(Music::MergedPlaylist::LocalOnly, localOnly->state);
    EXPECT_EQ(1600, localOnly->bytesToTransfer());
    EXPECT_TRUE(localOnly->isSyncable());
    EXPECT_FALSE(localOnly->hasRemote());

    // Two unreadable files leave nothing to upload, so the state is the same as for an empty
    // playlist, but both entries stay in the list.
    auto nothing = Music::MergedPlaylist::create(
        localPlaylist({{"a", localTrackWithReaderError("a", 1)}, {"b", localTrackWithReaderError("b", 1)}}), nullptr);
    EXPECT_EQ(Music::MergedPlaylist::NothingToSync, nothing->state);
    EXPECT_EQ(2u, nothing->tracks().size());
    EXPECT_EQ(0, nothing->bytesToTransfer());
    EXPECT_FALSE(nothing->isSyncable());
    EXPECT_EQ(Music::MergedPlaylist::NothingToSync, Music::MergedPlaylist::create(localPlaylist({}), nullptr)->state);

    // The entry without a track is dropped, leaving one. With no local side, its 1000 bytes count
    // as negative.
    auto remote = remotePlaylist({{"a", remoteTrack("a")}, {"b", nullptr}}, "Watch");
    auto remoteOnly = Music::MergedPlaylist::create(nullptr, remote);
    EXPECT_EQ(Music::MergedPlaylist::RemoteOnly, remoteOnly->state);
    EXPECT_EQ(1u, remoteOnly->tracks().size());
    EXPECT_FALSE(remoteOnly->isSyncable());
    EXPECT_EQ(-1000, remoteOnly->bytesToTransfer());
    EXPECT_EQ(remote->description.identity.text, remoteOnly->identity());

    EXPECT_EQ(nullptr, Music::MergedPlaylist::create(nullptr, nullptr));
}

TEST(MergedPlaylistTest, DifferentIdentitiesAreNotMerged) {
    // The local side has the default identity "pl-1". A different identity means a different
    // playlist, so create() refuses with null even though name and path agree.
    auto remote = remotePlaylist({{"/m/a.mp3", remoteTrack("a")}}, "Mix", identity("pl-2"));
    EXPECT_EQ(nullptr, Music::MergedPlaylist::create(twoTrackLocal(), remote));
}

TEST(MVUniversalPlaylistTest, ViewsOfLocalEntriesOnlyWhenThePlaylistIsLocal) {
    auto local = localPlaylist({{"/m/a.mp3", localTrack("a")}, {"/m/gone.mp3", localTrackWithReaderError("gone", 1)}},
                               "PC Name");
    auto remote = remotePlaylist({{"/m/x.mp3", remoteTrack("x")}, {"/m/a.mp3", remoteTrack("a")}}, "Watch Name");
    // The merged list also holds the watch's x, but the view of a local playlist leaves it out:
    // the count is 2, for a and gone. The name comes from the PC as well.
    auto view = MVUniversalPlaylist::create(true, Music::MergedPlaylist::create(local, remote), nullptr);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ("PC Name", view->name());
    EXPECT_EQ(local->description.identity.text, view->identity());
    EXPECT_TRUE(view->creatorFlag());
    EXPECT_EQ(2u, view->trackCount());
    auto tracks = view->tracks();
    ASSERT_EQ(2u, tracks.size());
    EXPECT_EQ("0:/m/a.mp3", tracks[0]->key());
    // Comes from the local track, which was built with the path "a", and not from the item id.
    EXPECT_EQ("a", tracks[0]->filePath());
    EXPECT_EQ("0:/m/gone.mp3", tracks[1]->key());
    // gone is unreadable on the PC and absent from the watch. It counts as an invalid local track,
    // not as one missing on the watch.
    EXPECT_TRUE(view->hasInvalidLocalTracks());
    EXPECT_FALSE(view->hasMissingRemoteTracks());
}

TEST(MVUniversalPlaylistTest, RemoteOnlyPlaylistListsEveryEntryWithATrack) {
    // Three kinds of entry: a track the watch has, one whose file is missing there, and an entry
    // without a track. The last is left out of the view; the second is kept and makes
    // hasMissingRemoteTracks() true.
    auto remote = remotePlaylist({{"/m/x.mp3", remoteTrack("x")}, {"/m/y.mp3", remoteTrack("y", false)}, {"z", nullptr}},
                                 "Watch Name");
    auto view = MVUniversalPlaylist::create(false, Music::MergedPlaylist::create(nullptr, remote), nullptr);
    EXPECT_EQ("Watch Name", view->name());
    EXPECT_EQ(2u, view->trackCount());
    auto tracks = view->tracks();
    ASSERT_EQ(2u, tracks.size());
    EXPECT_EQ("x", tracks[0]->title());
    EXPECT_EQ("Artist", tracks[0]->artist());
    EXPECT_EQ("Album", tracks[0]->album());
    EXPECT_EQ(100, tracks[0]->duration());
    // There is no local file behind a watch entry, so the path is empty while the metadata comes
    // from the watch.
    EXPECT_EQ("", tracks[0]->filePath());
    EXPECT_FALSE(view->hasInvalidLocalTracks());
    EXPECT_TRUE(view->hasMissingRemoteTracks());
}

TEST(MVUniversalPlaylistTest, EmptyInputs) {
    // The factory turns a null playlist into a null view, whereas the constructors below throw.
    // Code that constructs directly must be ready for the exception.
    EXPECT_EQ(nullptr, MVUniversalPlaylist::create(true, nullptr, nullptr));
    try {
        MVUniversalPlaylist view(true, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Merged playlist is not valid", e.what());
    }
    try {
        MVUniversalPlaylistTrack track(nullptr);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ("MergedTrack is null", e.what());
    }
}

TEST(MVUniversalPlaylistSyncOperationTest, MatchesTrackViewsByItemIdText) {
    // The same file twice gives two entries whose item ids differ in their number, so one can be
    // selected without the other.
    auto local = localPlaylist({{"/m/a.mp3", localTrack("a")}, {"/m/a.mp3", localTrack("a")}});
    auto view = MVUniversalPlaylist::create(false, Music::MergedPlaylist::create(local, nullptr), nullptr);
    auto tracks = view->tracks();
    ASSERT_EQ(2u, tracks.size());

    // Holds the second entry's key alone. A comparison by file path would wrongly match the first
    // entry too.
    auto operation = MVUniversalPlaylistSyncOperation::create(MVUniversalPlaylistSyncOperation::Upload,
                                                              {tracks[1]->key()}, std::nullopt);
    EXPECT_FALSE(operation->containsTrack(tracks[0]->key()));
    EXPECT_TRUE(operation->containsTrack(tracks[1]->key()));
    EXPECT_FALSE(operation->containsTrack(""));
    // No detail given reads back as an empty string, so callers cannot tell it from an empty
    // detail.
    EXPECT_EQ("", operation->detail());
    EXPECT_EQ(MVUniversalPlaylistSyncOperation::Upload, operation->kind());

    auto withEmptyId = MVUniversalPlaylistSyncOperation::create(MVUniversalPlaylistSyncOperation::Delete, {""},
                                                                std::string("1:/m/a.mp3"));
    // An empty key matches nothing, even when an empty id was among those given.
    EXPECT_FALSE(withEmptyId->containsTrack(""));
    EXPECT_EQ("1:/m/a.mp3", withEmptyId->detail());
}

}  // namespace
