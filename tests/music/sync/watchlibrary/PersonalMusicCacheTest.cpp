#include "tests/music/sync/WatchLibrary.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Music::PersonalMusicCache;
using synctest::audio;
using synctest::playlist;
using synctest::text;
using synctest::track;
using synctest::Transport;
using Strings = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

// Two playlists that share a track of the same key and metadata.
struct Library {
    // Alpha and Beta each keep their own copy of k1 in their own folder, so four audio files make
    // only three distinct tracks. The all-tracks playlist and the removal of Beta are checked
    // against that overlap.
    std::shared_ptr<const Music::RemotePlaylist> a =
        playlist("fa", "Alpha", {track("fa", "k1", "One"), track("fa", "k2", "Two")});
    std::shared_ptr<const Music::RemotePlaylist> b =
        playlist("fb", "Beta", {track("fb", "k1", "One"), track("fb", "k3", "Three")});
};

// Each test of this class runs once per transport. googletest builds a new object for each run, so
// the watch, the playlists and the cache start afresh and no test depends on another.
class PersonalMusicCacheTest : public testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        // Skipping inside SetUp also keeps the test body from running, so a machine without the
        // tunnel program reports the TLS runs as skipped and still runs the plain ones.
        if (GetParam() == Transport::Tls && testsupport::findProgram("stunnel4").empty())
            GTEST_SKIP() << "stunnel4 is not installed";
        // A fatal failure in SetUp stops the test before its body, which would otherwise ask a
        // watch that never opened.
        ASSERT_TRUE(fixture.open(GetParam()));
    }

    // Leaves the watch as a finished sync would: both folders with their files, and the index
    // files that name both playlists. An update of this state has nothing to repair.
    void seedLibrary() {
        fixture.seed(library.a);
        fixture.seed(library.b);
        fixture.seedIndex({library.a, library.b});
    }

    synctest::WatchFixture fixture;
    Library library;
    std::shared_ptr<PersonalMusicCache> cache = PersonalMusicCache::create();
};

TEST_P(PersonalMusicCacheTest, ConsistentLibraryLoadsWithoutWritingAnything) {
    seedLibrary();
    const Tree before = fixture.tree();
    // The mark is a position in the request log. Taking it before the update limits the later
    // check to requests the cache caused.
    const size_t from = fixture.mark();
    WebDav::Client client = fixture.client();

    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_TRUE(cache->isLoaded());
    // Both checks are needed: rewriting a file with the same bytes would leave the tree equal and
    // show up only as a write request.
    EXPECT_EQ(fixture.writes(from), Strings());
    EXPECT_EQ(fixture.tree(), before);

    const auto loaded = cache->loadedPlaylists();
    ASSERT_EQ(loaded.size(), 2u);
    // The loaded playlists are keyed by the text of their identity, not by name or path, so a
    // lookup has to go through the description.
    const auto& alpha = loaded.at(library.a->description.identity.text);
    EXPECT_EQ(alpha->description.name, "Alpha");
    EXPECT_EQ(alpha->remotePath, "/personal/fa/playlist.jspf");
    ASSERT_EQ(alpha->items.size(), 2u);
    // An item is keyed by its source path, while the track behind it goes by the key of its audio
    // file: here "/music/Two.mp3" and "k2".
    EXPECT_EQ(alpha->items[1]->id.key, "/music/Two.mp3");
    EXPECT_EQ(alpha->items[1]->track->state, Music::RemoteTrack::Present);
    // The size must be that of the stored audio file, since the same length later decides whether
    // a recorded upload arrived whole.
    EXPECT_EQ(alpha->items[1]->track->size, int64_t(audio("k2").size()));
    // After a load the desired playlists equal the loaded ones. That equality is why the flush
    // below finds nothing to do.
    EXPECT_EQ(cache->desiredPlaylists(), loaded);

    // Nothing differs, so nothing is written or even asked.
    const size_t flushed = fixture.mark();
    ASSERT_FALSE(cache->flush(client).hasError());
    EXPECT_EQ(fixture.received(flushed), Strings());
}

TEST_P(PersonalMusicCacheTest, DesiredPlaylistsAreWrittenInTheWatchLayout) {
    WebDav::Client client = fixture.client();
    // The watch holds no playlists yet, so everything found after the flush comes from the
    // playlists set below.
    ASSERT_FALSE(cache->update(client).hasError());

    // The sync uploads the audio, then sets the playlists.
    for (const auto& list : {library.a, library.b}) {
        // The audio goes straight into the watch's tree and not through the cache, whose flush is
        // tested here for the playlist files and the index. Track k1 is added twice, once under
        // each folder.
        for (const auto& item : list->tracks)
            fixture.watch.addFile(item->path, audio(item->key()));
        cache->setPlaylist(list);
    }
    ASSERT_FALSE(cache->flush(client).hasError());

    // Written byte for byte as the writers make them; the shared track is
    // listed once in the all-tracks playlist.
    synctest::WatchFixture expected;
    // This second fixture is never opened: it serves only as a tree of files to compare with,
    // filled by the same seeding that a consistent library uses.
    expected.seed(library.a);
    expected.seed(library.b);
    expected.seedIndex({library.a, library.b});
    EXPECT_EQ(fixture.tree(), expected.tree());
    const std::string allTracks = *fixture.watch.fileContent("/personal/playlist.jspf");
    EXPECT_NE(allTracks.find("\"numTracks\":3"), std::string::npos) << allTracks;

    // A fresh cache reads it back as it was written, and flushing writes nothing.
    auto reread = PersonalMusicCache::create();
    // Marked before the update, so the check covers writes of both calls: a repair during the read
    // as well as a rewrite at the flush.
    const size_t from = fixture.mark();
    ASSERT_FALSE(reread->update(client).hasError());
    ASSERT_FALSE(reread->flush(client).hasError());
    EXPECT_EQ(fixture.writes(from), Strings());
    EXPECT_EQ(reread->loadedPlaylists().size(), 2u);

    // Removing a playlist removes its folder and its index entries.
    reread->removePlaylist("/personal/fb/playlist.jspf");
    // The removal reaches the watch only with this flush. Beta's copy of k1 goes with its folder,
    // while Alpha's file of the same key must stay, because it is a separate file under another
    // path.
    ASSERT_FALSE(reread->flush(client).hasError());
    EXPECT_FALSE(fixture.watch.exists("/personal/fb"));
    EXPECT_TRUE(fixture.watch.exists("/personal/fa/k1.sbc"));
    // The master playlist is compared as whole text with one entry built by hand from name, path
    // and identifier, so a leftover entry for Beta or a changed identifier would both fail.
    EXPECT_EQ(*fixture.watch.fileContent("/personal/playlists.jspf"),
              text(Music::JSPF::writeMasterPlaylist(
                  std::make_shared<Music::MasterPlaylist>(Music::MasterPlaylist{
                      {{"Alpha", "/personal/fa/playlist.jspf", Music::JSPF::writePlaylist(library.a)->identifier}}}),
                  "/personal")));
}

TEST_P(PersonalMusicCacheTest, DroppedLinkWhileReadingLeavesTheWatchAsItWas) {
    seedLibrary();
    const Tree before = fixture.tree();
    // A body cut off in the middle is neither an absent file nor an empty playlist. Were it taken
    // for one, the repairs could clear Beta's folder or write an index without Beta.
    fixture.watch.dropRequestMidBody("GET", "/personal/fb/playlist.jspf");
    WebDav::Client client = fixture.client();
    cache->update(client);
    // Only the tree is checked, not the answer of the update: whatever the call reports, nothing
    // on the watch may have changed.
    EXPECT_EQ(fixture.tree(), before);
}

INSTANTIATE_TEST_SUITE_P(Transports, PersonalMusicCacheTest, testing::Values(Transport::Plain, Transport::Tls),
                         [](const testing::TestParamInfo<Transport>& info) {
                             // The returned text becomes the last part of the test's name, where
                             // googletest accepts only letters, digits and underscores.
                             return info.param == Transport::Plain ? "Http" : "TlsPsk";
                         });

// Repairs do not depend on the transport, so these tests use the plain one and also run where the
// tunnel program is not installed.
class PersonalMusicCacheRepairTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture.open(Transport::Plain)); }

    synctest::WatchFixture fixture;
    Library library;
    std::shared_ptr<PersonalMusicCache> cache = PersonalMusicCache::create();
};

TEST_F(PersonalMusicCacheRepairTest, WatchWithoutMusicRootIsAnEmptyLibrary) {
    WebDav::Client client = fixture.client();
    // The root is removed before the mark is taken, so that the log compared below begins with the
    // update's own first request.
    fixture.watch.remove("/personal");
    const size_t from = fixture.mark();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_TRUE(cache->isLoaded());
    EXPECT_TRUE(cache->loadedPlaylists().empty());
    // Only the root's making tells that it was not there.
    EXPECT_EQ(fixture.received(from),
              (Strings{"PROPFIND /personal", "GET /personal/playlists.jspf", "MKCOL /personal"}));
}

TEST_F(PersonalMusicCacheRepairTest, UpdateRepairsTheRootTheIndexAndEachFolder) {
    // Gamma and Delta stand for two different faults: Gamma is whole but missing from the master
    // playlist, and Delta loses the only audio file it has.
    auto c = playlist("fc", "Gamma", {track("fc", "k4", "Four")});
    auto d = playlist("fd", "Delta", {track("fd", "k5", "Five")});
    fixture.seed(library.a);
    fixture.seed(library.b);
    fixture.seed(c);
    fixture.seed(d);
    // The master lists a folder that is not there and forgets Gamma.
    auto gone = playlist("gone", "Gone", {track("gone", "k9", "Nine")});
    // The index is seeded last and wrong in both directions: it names "gone", which was never
    // seeded, and leaves out Gamma, whose folder is there.
    fixture.seedIndex({library.a, library.b, d, gone});
    fixture.watch.addFile("/personal/notes.txt", "stray");
    // The watch now holds a stray file in the root, an audio file no playlist names, and a
    // subfolder with content. None of them appears in the tree expected below.
    fixture.watch.addFile("/personal/fa/junk.sbc", "unlisted");
    fixture.watch.addFolder("/personal/fa/sub");
    fixture.watch.addFile("/personal/fa/sub/x", "x");
    // Beta's "Three" and all of Delta's audio are gone.
    WebDav::Client client = fixture.client();
    // The audio files go while the playlist files still list them, so the update has to notice the
    // difference by comparing each playlist with its folder's listing.
    ASSERT_FALSE(client.deleteAsAnswered("/personal/fb/k3.sbc").hasError());
    ASSERT_FALSE(client.deleteAsAnswered("/personal/fd/k5.sbc").hasError());

    ASSERT_FALSE(cache->update(client).hasError());

    // Beta is rewritten without "Three", whose item stays without a track.
    const auto loaded = cache->loadedPlaylists();
    // Alpha, Beta and Gamma remain. Gamma is found through its folder although the master forgot
    // it; Delta, with no audio left, is dropped together with its folder.
    ASSERT_EQ(loaded.size(), 3u);
    const auto& beta = loaded.at(library.b->description.identity.text);
    ASSERT_EQ(beta->items.size(), 2u);
    // The item keeps its place with a null track, so code that walks the items must check the
    // pointer. The list of tracks shrinks from two to one, while the list of items stays at two.
    EXPECT_EQ(beta->items[1]->track, nullptr);
    EXPECT_EQ(beta->tracks.size(), 1u);
    const std::string betaFile = *fixture.watch.fileContent("/personal/fb/playlist.jspf");
    EXPECT_EQ(betaFile, text(Music::JSPF::writePlaylist(beta)));
    // An item without a track is written with its source path alone, which lets a later read still
    // tell which song belongs in that place.
    EXPECT_NE(betaFile.find("{\"sourcepath\":\"/music/Three.mp3\"}"), std::string::npos) << betaFile;

    auto master = std::make_shared<Music::MasterPlaylist>();
    // The order of the entries matters, as the finished text is compared byte for byte. Beta is
    // taken as loaded and not from the seeded library, since its identifier is computed from the
    // rewritten playlist.
    for (const auto& list : {library.a, beta, loaded.at(c->description.identity.text)})
        master->entries.push_back(
            {list->description.name, list->remotePath, Music::JSPF::writePlaylist(list)->identifier});
    Music::AllTracksPlaylistUpdater::PlaylistMap all = loaded;
    // The map is the complete tree: a path that is left out must be gone from the watch. That
    // covers notes.txt, junk.sbc, the subfolder and all of Delta without a check for each.
    const Tree expected = {
        {"/personal", "<folder>"},
        {"/personal/fa", "<folder>"},
        {"/personal/fa/k1.sbc", audio("k1")},
        {"/personal/fa/k2.sbc", audio("k2")},
        {"/personal/fa/playlist.jspf", text(Music::JSPF::writePlaylist(library.a))},
        {"/personal/fb", "<folder>"},
        {"/personal/fb/k1.sbc", audio("k1")},
        {"/personal/fb/playlist.jspf", betaFile},
        {"/personal/fc", "<folder>"},
        {"/personal/fc/k4.sbc", audio("k4")},
        {"/personal/fc/playlist.jspf", text(Music::JSPF::writePlaylist(c))},
        {"/personal/playlist.jspf",
         text(Music::JSPF::writeAllTracksPlaylist(Music::AllTracksPlaylistUpdater::collectTracks(all)))},
        {"/personal/playlists.jspf", text(Music::JSPF::writeMasterPlaylist(master, "/personal"))},
    };
    EXPECT_EQ(fixture.tree(), expected);

    // Repaired once, the library reads back with nothing more to write.
    auto reread = PersonalMusicCache::create();
    // A second cache with no memory of the first proves that the repairs themselves are
    // consistent. If a repaired file were read back differently, each later update would write
    // again.
    const size_t from = fixture.mark();
    ASSERT_FALSE(reread->update(client).hasError());
    EXPECT_EQ(fixture.writes(from), Strings());
}

// Each fault leaves every playlist it does not concern, and the watch outside
// the music root, exactly as it was.
TEST_F(PersonalMusicCacheRepairTest, FaultsLeaveTheOtherPlaylistsUntouched) {
    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so each row can only
        // act on the watch it is handed.
        void (*arrange)(testpeers::StandInWatch&);
        // True for the refused root listing alone: without it the cache knows no folders at all.
        // Trouble within one folder leaves the update successful and the library loaded.
        bool updateFails;
    } cases[] = {
        {"root listing refused", [](testpeers::StandInWatch& w) { w.failRequest("PROPFIND", "/personal", 403); },
         true},
        {"folder listing refused",
         [](testpeers::StandInWatch& w) { w.failRequest("PROPFIND", "/personal/fa", 423); }, false},
        {"playlist fetch refused",
         [](testpeers::StandInWatch& w) { w.failRequest("GET", "/personal/fa/playlist.jspf", 403); }, false},
        {"playlist gone between listing and fetch",
         [](testpeers::StandInWatch& w) { w.failRequest("GET", "/personal/fa/playlist.jspf", 404); }, false},
        {"playlist fetch cut off",
         [](testpeers::StandInWatch& w) { w.dropRequestMidBody("GET", "/personal/fa/playlist.jspf"); }, false},
        // The root listing takes a playlist's folder for a file while its
        // playlist is read from it.
        {"root listing contradicts the folder's",
         [](testpeers::StandInWatch& w) {
             // A status of 207 with a body makes the watch answer with an invented listing instead
             // of an error. The first list names folders and the second files, so "fa" appears as
             // a file; deleting it as a stray file would take the whole playlist folder.
             w.failRequest("PROPFIND", "/personal", 207,
                           testpeers::StandInWatch::listing(
                               {"/personal/", "/personal/fb/"},
                               {"/personal/fa", "/personal/playlists.jspf", "/personal/playlist.jspf"}),
                           "application/xml");
         },
         false},
        {"listing names entries outside the folder",
         [](testpeers::StandInWatch& w) {
             // The listing of "fa" also names its parent, its neighbour and paths outside the
             // root. Taken as content of "fa", they would count as unlisted leftovers, and the
             // repair would delete them.
             w.failRequest("PROPFIND", "/personal/fa", 207,
                           testpeers::StandInWatch::listing(
                               {"/personal/fa/", "/personal/", "/personal/fb/", "/outside/"},
                               {"/personal/fa/playlist.jspf", "/personal/fa/k1.sbc", "/personal/fa/k2.sbc",
                                "/personal/fb/k3.sbc", "/outside/file", "/personal/playlist.jspf"}),
                           "application/xml");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own watch, because a fault arranged for one row and the requests it
        // meets must not carry over to the next.
        synctest::WatchFixture watch;
        ASSERT_TRUE(watch.open(Transport::Plain));
        watch.seed(library.a);
        watch.seed(library.b);
        watch.seedIndex({library.a, library.b});
        watch.watch.addFolder("/outside");
        watch.watch.addFile("/outside/file", "keep");
        // The copy is taken after seeding, with the files outside the root included, and before
        // the fault is arranged. The final comparison therefore covers the outside folder too.
        const Tree before = watch.tree();
        c.arrange(watch.watch);

        auto fresh = PersonalMusicCache::create();
        WebDav::Client client = watch.client();
        const auto updated = fresh->update(client);
        EXPECT_EQ(updated.hasError(), c.updateFails) << int(updated.error());
        // A cache counts as loaded exactly where its update succeeds, also when one of the folders
        // could not be read.
        EXPECT_EQ(fresh->isLoaded(), !c.updateFails);
        EXPECT_EQ(watch.tree(), before);
    }
}

// A file that does not parse may be one the watch answered or kept only in
// part: its folder is left unread, with every file in it, and the other
// playlists are read as usual.
TEST_F(PersonalMusicCacheRepairTest, TruncatedPlaylistFileLeavesOnlyItsOwnFolderUnread) {
    fixture.seed(library.a);
    fixture.seed(library.b);
    fixture.seedIndex({library.a, library.b});
    const std::string whole = *fixture.watch.fileContent("/personal/fa/playlist.jspf");
    // Half of the text replaces the file, while its audio files stay complete. The copy of the
    // tree is taken afterwards, so the test demands that even the damaged file stays as it is.
    fixture.watch.addFile("/personal/fa/playlist.jspf", whole.substr(0, whole.size() / 2));
    const Tree before = fixture.tree();

    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_EQ(fixture.tree(), before);
    // A successful update does not mean that everything was read. Callers learn from isWhole and
    // unreadFolders which part of the library is missing from the loaded playlists.
    EXPECT_FALSE(cache->isWhole());
    EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fa")});
    EXPECT_EQ(cache->loadedPlaylists().count(library.b->description.identity.text), 1u);
}

TEST_F(PersonalMusicCacheRepairTest, MasterEntriesOutsideThePlaylistFoldersAreNeverFollowed) {
    fixture.seed(library.a);
    auto master = std::make_shared<Music::MasterPlaylist>();
    // Only the first entry is a playlist file directly inside a folder of the root. The others
    // climb out with "..", start elsewhere, lie too deep, have another file name, name the
    // all-tracks playlist, or point to a folder that is not there.
    master->entries = {
        {"Alpha", "/personal/fa/playlist.jspf", Music::JSPF::writePlaylist(library.a)->identifier},
        {"Up", "/personal/../outside/playlist.jspf", "X"},
        {"Abs", "/outside/playlist.jspf", "X"},
        {"Deep", "/personal/fa/sub/playlist.jspf", "X"},
        {"Other name", "/personal/fa/other.jspf", "X"},
        {"Root", "/personal/playlist.jspf", "X"},
        {"Missing", "/personal/nothere/playlist.jspf", "X"},
    };
    // The master is written directly, as seedIndex builds its entries from real playlists and
    // could not produce these paths.
    fixture.watch.addFile("/personal/playlists.jspf", text(Music::JSPF::writeMasterPlaylist(master, "/personal")));
    fixture.watch.addFolder("/outside");
    fixture.watch.addFile("/outside/playlist.jspf", "keep");

    const size_t from = fixture.mark();
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());

    // The log is searched for parts of paths and not for whole requests, so a listing, a read or a
    // write would be caught alike.
    for (const std::string& request : fixture.received(from)) {
        EXPECT_EQ(request.find("outside"), std::string::npos) << request;
        EXPECT_EQ(request.find("/sub"), std::string::npos) << request;
    }
    // Dropping an entry from the master must not delete what it pointed to: the entry is wrong,
    // not the file.
    EXPECT_EQ(fixture.received(from, {"DELETE"}), Strings());
    EXPECT_EQ(*fixture.watch.fileContent("/outside/playlist.jspf"), "keep");
    // Only the real playlist is kept in the master playlist.
    master->entries.resize(1);
    EXPECT_EQ(*fixture.watch.fileContent("/personal/playlists.jspf"),
              text(Music::JSPF::writeMasterPlaylist(master, "/personal")));
}

TEST_F(PersonalMusicCacheRepairTest, FailedPlaylistWriteIsReportedByFlush) {
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    for (const auto& list : {library.a, library.b}) {
        for (const auto& item : list->tracks)
            fixture.watch.addFile(item->path, audio(item->key()));
        cache->setPlaylist(list);
    }
    // The refusal meets the first write only: the second flush below succeeds without the fault
    // being lifted.
    fixture.watch.failRequest("PUT", "/personal/fa/playlist.jspf", 403);
    const auto flushed = cache->flush(client);
    ASSERT_TRUE(flushed.hasError());
    // The 403 comes back as HttpFailure, and it is still reported although the writes of the other
    // files went through.
    EXPECT_EQ(flushed.error(), WebDav::Error::HttpFailure);

    // Everything else was written; the failed file is tried again.
    synctest::WatchFixture expected;
    expected.seed(library.a);
    expected.seed(library.b);
    expected.seedIndex({library.a, library.b});
    // Only Alpha's own file is taken out of the expected tree. Both index files already name Alpha
    // at this point, and the retry has just the one file left to supply.
    Tree withoutAlpha = expected.tree();
    withoutAlpha.erase("/personal/fa/playlist.jspf");
    EXPECT_EQ(fixture.tree(), withoutAlpha);
    ASSERT_FALSE(cache->flush(client).hasError());
    EXPECT_EQ(fixture.tree(), expected.tree());
}

TEST_F(PersonalMusicCacheRepairTest, CancellationEndsTheUpdateUnloaded) {
    fixture.seed(library.a);
    fixture.seed(library.b);
    fixture.seedIndex({library.a, library.b});
    const Tree before = fixture.tree();
    // Cancelled once the master playlist was read.
    WebDav::Client client = fixture.client([this] {
        // The update first lists the root and then fetches the master playlist, so at two requests
        // it stops before any playlist folder is read.
        return fixture.watch.requestCount() >= 2 ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    });
    const auto updated = cache->update(client);
    ASSERT_TRUE(updated.hasError());
    EXPECT_EQ(updated.error(), WebDav::Error::Cancelled);
    // A library read in part stays unloaded, and no repair may start from it: playlists not yet
    // reached would look as if they were gone.
    EXPECT_FALSE(cache->isLoaded());
    EXPECT_EQ(fixture.tree(), before);
}

// The watch was lost while Alpha's "Two" (k2) was on its way, or just after:
// the folder may hold it whole, cut short, or not at all, and the playlist
// file may list "One" or be missing. The record of what the watch took whole
// decides what stays and is listed; a watch that refuses to list it leaves
// the folder unread, with its files and what the record says of them.
TEST_F(PersonalMusicCacheRepairTest, RecordedWholeUploadsAreListedAndNothingElse) {
    const auto one = library.a->tracks[0];
    const auto two = library.a->tracks[1];
    // Builds the record's line for a track as the sync would: path, size and key to match it with
    // the file on the watch, and source path, name and identity to rebuild the playlist where its
    // own file is missing.
    const auto uploadOf = [&](const Music::RemoteTrackPtr& sent) {
        Music::UploadRecord::Upload upload;
        upload.path = sent->path;
        upload.size = sent->size;
        upload.key = sent->key();
        upload.metadata = sent->metadata;
        upload.sourcePaths = {"/music/" + sent->metadata.title + ".mp3"};
        upload.playlistName = library.a->description.name;
        upload.identity = library.a->description.identity;
        return upload;
    };
    // Alpha as the last write of the library left it: "Two" without a file.
    Music::RemotePlaylist::Builder builder(library.a);
    // Clearing the content keeps the description and path of Alpha, so the file is the same
    // playlist with both items, of which "Two" has no track yet.
    builder.clearContent();
    builder.content()->addItem("/music/One.mp3", one);
    builder.content()->addItem("/music/Two.mp3", nullptr);
    const auto written = builder.build();

    enum Outcome { Listed, Deleted, Unread };
    struct Case {
        const char* name;
        bool playlistFile;
        // The bytes of k2.sbc on the watch; none: not there.
        std::optional<std::string> secondFile;
        bool recorded;
        bool refuseWrite;
        // Listed means the file stays and the playlist names it, Deleted that the repair removes
        // it, Unread that the folder is left as it was found.
        Outcome outcome;
    } cases[] = {
        {"whole beside the playlist file", true, audio("k2"), true, false, Listed},
        {"cut short", true, audio("k2").substr(0, 5), true, false, Deleted},
        {"not recorded", true, audio("k2"), false, false, Deleted},
        {"lost before the first write of the playlist file", false, audio("k2"), true, false, Listed},
        {"playlist file refused", true, audio("k2"), true, true, Unread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synctest::WatchFixture watch;
        ASSERT_TRUE(watch.open(Transport::Plain));
        watch.watch.addFolder("/personal/fa");
        watch.watch.addFile(one->path, audio("k1"));
        // Without the playlist file the index is left out as well, so the name, the identity and
        // both items can only come from the upload record.
        if (c.playlistFile) {
            watch.watch.addFile(written->remotePath, text(Music::JSPF::writePlaylist(written)));
            watch.seedIndex({written});
        }
        if (c.secondFile)
            watch.watch.addFile(two->path, *c.secondFile);
        // The record's file is named after the row, so no row reads lines of another, and the
        // check at the end can open the same file again.
        auto record = std::make_shared<Music::UploadRecord>(testsupport::rootPath(std::string(c.name) + ".uploads"));
        record->append(uploadOf(one));
        // In the row "not recorded" the bytes of k2 are complete, yet nothing vouches for them. In
        // "cut short" the record has the full size but the file only 5 bytes. Both end with the
        // file deleted.
        if (c.recorded)
            record->append(uploadOf(two));
        if (c.refuseWrite)
            watch.watch.failRequest("PUT", written->remotePath, 403);

        auto fresh = PersonalMusicCache::create();
        fresh->setUploadRecord(record);
        WebDav::Client client = watch.client();
        ASSERT_FALSE(fresh->update(client).hasError());
        EXPECT_TRUE(fresh->isLoaded());

        const auto loaded = fresh->loadedPlaylists();
        ASSERT_EQ(loaded.size(), 1u);
        const auto& alpha = loaded.begin()->second;
        EXPECT_EQ(alpha->description.identity.text, library.a->description.identity.text);
        // Of a folder left unread, the library holds the whole upload
        // beside the file as read, without writing it: the watch holds it.
        EXPECT_EQ(alpha->tracks.size(), c.outcome == Deleted ? 1u : 2u);
        // An unread folder keeps the file just as a listed one does; only an upload that is not
        // proven whole disappears.
        EXPECT_EQ(watch.watch.exists(two->path), c.outcome != Deleted);
        if (c.outcome == Listed) {
            // Listed as the sync would have listed it, and written so.
            EXPECT_EQ(text(Music::JSPF::writePlaylist(alpha)), text(Music::JSPF::writePlaylist(library.a)));
            synctest::WatchFixture expected;
            expected.seed(library.a);
            expected.seedIndex({library.a});
            EXPECT_EQ(watch.tree(), expected.tree());
        }
        if (c.outcome == Unread) {
            EXPECT_EQ(fresh->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fa")});
            // Both lines must survive here, as the next update still needs them to settle the
            // folder.
            EXPECT_EQ(record->uploadsIn("/personal/fa").size(), 2u);
            continue;
        }
        // A folder read whole settles its uploads: the record forgets them.
        EXPECT_TRUE(record->uploadsIn("/personal/fa").empty());
        // Opening a new record on the same file shows that the lines are gone from the disk too,
        // not only from the object in memory.
        EXPECT_TRUE(
            Music::UploadRecord(testsupport::rootPath(std::string(c.name) + ".uploads")).uploadsIn("/personal/fa").empty());
    }
}

// A damaged record names the playlist's own file, of the length the watch
// lists, beside a whole upload: the playlist lists only the audio file.
TEST_F(PersonalMusicCacheRepairTest, ARecordedLineNamingNoAudioFileListsNothing) {
    const std::string document = text(Music::JSPF::writePlaylist(playlist("fa", "Alpha", {track("fa", "k1", "One")})));
    fixture.watch.addFolder("/personal/fa");
    fixture.watch.addFile("/personal/fa/k1.sbc", audio("k1"));
    fixture.watch.addFile("/personal/fa/playlist.jspf", document);
    // Writes one line of the record by hand, so the test can state a path that the upload of an
    // audio file would not produce.
    const auto lineFor = [](const std::string& path, size_t size, const std::string& key) {
        return "{\"path\":\"" + path + "\",\"size\":" + std::to_string(size) + ",\"key\":\"" + key +
               "\",\"sources\":[\"/music/" + key + "\"],\"playlist\":\"Alpha\",\"device\":\"d\",\"id\":\"p\"}\n";
    };
    const std::string file = testsupport::rootPath("damaged.uploads");
    // The second line carries the true length of the playlist file, so comparing sizes would
    // accept it; the path has to rule it out. The file must exist before the record below is
    // created from it.
    testsupport::writeFile(file, lineFor("/personal/fa/k1.sbc", audio("k1").size(), "k1") +
                                     lineFor("/personal/fa/playlist.jspf", document.size(), "doc"));
    cache->setUploadRecord(std::make_shared<Music::UploadRecord>(file));
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    const auto loaded = cache->loadedPlaylists();
    ASSERT_EQ(loaded.size(), 1u);
    Strings listed;
    for (const auto& track : loaded.begin()->second->tracks)
        listed.push_back(track->path);
    EXPECT_EQ(listed, Strings{"/personal/fa/k1.sbc"});
}

TEST_F(PersonalMusicCacheRepairTest, RecordedUploadsOfAPlaylistHeldElsewhereAreLeftOver) {
    // Alpha was sent again whole into "fa" after its first folder lost its
    // playlist file; the first folder's files are left over.
    fixture.seed(library.a);
    // The index names the copy in "fa" only, and the folder "old" has an audio file but no
    // playlist file.
    fixture.seedIndex({library.a});
    fixture.watch.addFolder("/personal/old");
    fixture.watch.addFile("/personal/old/k2.sbc", audio("k2"));
    auto record = std::make_shared<Music::UploadRecord>(testsupport::rootPath("uploads"));
    Music::UploadRecord::Upload upload;
    upload.path = "/personal/old/k2.sbc";
    // The size matches the file, so this upload counts as whole. What makes it a leftover is its
    // identity, which the playlist in "fa" already holds.
    upload.size = int64_t(audio("k2").size());
    upload.key = "k2";
    upload.sourcePaths = {"/music/Two.mp3"};
    upload.playlistName = "Alpha";
    upload.identity = library.a->description.identity;
    record->append(upload);
    const Tree expected = fixture.tree();

    cache->setUploadRecord(record);
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_EQ(cache->loadedPlaylists().size(), 1u);
    Tree withoutOld = expected;
    // The folder goes along with its file. Alpha in "fa" stays exactly as seeded, so the leftover
    // upload is not merged into it.
    withoutOld.erase("/personal/old");
    withoutOld.erase("/personal/old/k2.sbc");
    EXPECT_EQ(fixture.tree(), withoutOld);
    EXPECT_TRUE(record->uploadsIn("/personal/old").empty());
}

// A playlist leaves the watch with its folder, and only its folder's uploads
// go from the record: another copy of the same playlist keeps its own, and
// lines without an identity (as older versions wrote them) are no playlist's.
TEST(PersonalMusicCacheModelTest, ForgettingAFolderKeepsTheUploadsOfEveryOther) {
    const Music::PlaylistIdentity alpha("machine", "id-Alpha", "database");
    const Music::PlaylistIdentity beta("machine", "id-Beta", "database");
    const Music::PlaylistIdentity none;
    // Folder "fa" mixes a line of Alpha with one of no identity, "fb" holds Alpha again, and "fc"
    // has only a line without identity. Forgetting by identity instead of by folder would
    // therefore remove too much or too little.
    const struct {
        const char* folder;
        const Music::PlaylistIdentity& identity;
    } lines[] = {{"fa", alpha}, {"fa", none}, {"fb", alpha}, {"fc", none}, {"fd", beta}};
    std::map<std::string, size_t> written;
    // Counts the lines of each folder, two for "fa" and one for each of the others. The map gives
    // both the rounds of the loop below and the numbers expected afterwards.
    for (const auto& line : lines)
        ++written[line.folder];
    for (const auto& forgotten : written) {
        SCOPED_TRACE(forgotten.first);
        const std::string file = testsupport::rootPath(forgotten.first + ".uploads");
        auto record = std::make_shared<Music::UploadRecord>(file);
        for (size_t i = 0; i < std::size(lines); ++i) {
            Music::UploadRecord::Upload upload;
            // The index keeps the paths and keys distinct, from k0 to k4, so no line can replace
            // another and the counts stay exact.
            upload.path = "/personal/" + std::string(lines[i].folder) + "/k" + std::to_string(i) + ".sbc";
            upload.key = "k" + std::to_string(i);
            upload.identity = lines[i].identity;
            record->append(upload);
        }
        auto cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        EXPECT_TRUE(cache->forgetUploads("/personal/" + forgotten.first));

        Music::UploadRecord reread(file);
        // The record in use and one read anew from the file must agree: the forgotten folder has
        // none left, and each other folder keeps its full count. When "fa" is forgotten, Alpha's
        // line in "fb" is still there.
        for (Music::UploadRecord* held : {record.get(), &reread}) {
            for (const auto& folder : written)
                EXPECT_EQ(held->uploadsIn("/personal/" + folder.first).size(),
                          folder.first == forgotten.first ? 0 : folder.second)
                    << folder.first << (held == &reread ? " in the file" : "");
        }
    }
}

TEST(PersonalMusicCacheModelTest, PlaylistsSharingAnIdentity) {
    auto cache = PersonalMusicCache::create();
    auto low = playlist("a", "Same", {});
    auto high = playlist("b", "Same", {});
    // The higher path is set first, so a map in which the last playlist set wins would end with
    // the lower one. The checks below want the higher one among the desired playlists and the
    // lower one from the lookup by identity.
    cache->setPlaylist(high);
    cache->setPlaylist(low);
    // This path leads out of the music root, and the playlist must not be taken: the desired
    // playlists still number one afterwards.
    cache->setPlaylist(playlist("../x", "Outside", {}));
    EXPECT_EQ(cache->playlistWithIdentity(low->description.identity.text), low);
    const auto desired = cache->desiredPlaylists();
    ASSERT_EQ(desired.size(), 1u);
    EXPECT_EQ(desired.begin()->second, high);
    EXPECT_EQ(cache->playlistWithIdentity("none"), nullptr);
    // Setting playlists changes only what is desired; what counts as loaded comes from reading a
    // watch, which this test never does.
    EXPECT_TRUE(cache->loadedPlaylists().empty());
}

TEST(PersonalMusicCacheModelTest, AllTracksKeepsOneTrackPerKeyAndMetadata) {
    auto one = playlist("a", "A", {track("a", "k", "Title"), track("a", "other", "Other")});
    auto two = playlist("b", "B", {track("b", "k", "Title"), track("b", "k", "Retitled")});
    // Playlist "1" is walked before "2", which decides whose file stands for a shared track: the
    // copy in folder "a".
    Music::AllTracksPlaylistUpdater::PlaylistMap map{{"1", one}, {"2", two}};
    const auto tracks = Music::AllTracksPlaylistUpdater::collectTracks(map);
    Strings seen;
    for (const auto& item : tracks)
        seen.push_back(item->path + " " + item->metadata.title);
    // Four tracks give three: "k" with "Title" in folder "b" repeats both key and metadata and is
    // dropped, while "k" with "Retitled" shares only the key and stays.
    EXPECT_EQ(seen, (Strings{"/personal/a/k.sbc Title", "/personal/a/other.sbc Other", "/personal/b/k.sbc Retitled"}));
}

}  // namespace
