#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RunVerdict.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Music::PersonalMusicCache;
using synctest::audio;
using synctest::playlist;
using synctest::text;
using synctest::track;
using testpeers::InMemoryWatch;
using Strings = std::vector<std::string>;
using PlaylistPtr = std::shared_ptr<const Music::RemotePlaylist>;

// A library on an in-memory watch whose writes and deletes the watch answers
// with a failure, carried out or not.
class RefusedLibraryWritesTest : public testing::Test {
protected:
    void seed(const PlaylistPtr& list) {
        for (const Music::RemoteTrackPtr& item : list->tracks)
            watch->addFile(item->path, audio(item->key()));
        watch->addFile(list->remotePath, text(Music::JSPF::writePlaylist(list)));
    }

    // Master and all-tracks playlists that name these playlists.
    void seedIndex(const std::vector<PlaylistPtr>& lists) {
        auto master = std::make_shared<Music::MasterPlaylist>();
        Music::AllTracksPlaylistUpdater::PlaylistMap byKey;
        for (const PlaylistPtr& list : lists) {
            master->entries.push_back(
                {list->description.name, list->remotePath, Music::JSPF::writePlaylist(list)->identifier});
            byKey[list->description.identity.text] = list;
        }
        watch->addFile("/personal/playlists.jspf", text(Music::JSPF::writeMasterPlaylist(master, "/personal")));
        watch->addFile("/personal/playlist.jspf", text(Music::JSPF::writeAllTracksPlaylist(
                                                      Music::AllTracksPlaylistUpdater::collectTracks(byKey))));
    }

    Strings masterPaths() const {
        Strings paths;
        const auto master = Music::JSPF::readMasterPlaylist(
            watch->fileContent("/personal/playlists.jspf").value_or(""), "/personal");
        for (const auto& entry : master ? master->entries : std::vector<Music::MasterPlaylist::Entry>())
            paths.push_back(entry.path);
        return paths;
    }

    // The file the library holds for the playlist, as its read-back shows it.
    std::string shownFile(const std::string& identity) {
        const auto playlists = cache->readBack().playlists;
        const auto found = playlists.find(identity);
        return found == playlists.end() ? std::string() : found->second->remotePath;
    }

    std::shared_ptr<InMemoryWatch> watch = InMemoryWatch::create(InMemoryWatch::Options());
    WebDav::Client client{watch, nullptr};
    std::shared_ptr<PersonalMusicCache> cache = PersonalMusicCache::create();
};

// An all-tracks write the watch answers with a failure may have been carried
// out: the library does not take the watch's document for the one it held
// before, so that a removal after it writes the document again instead of
// leaving the removed playlist's tracks named.
TEST_F(RefusedLibraryWritesTest, AnAllTracksWriteAnsweredWithAFailureIsWrittenAgain) {
    const PlaylistPtr alpha = playlist("fa", "Alpha", {track("fa", "k1", "One")});
    seed(alpha);
    seedIndex({alpha});
    ASSERT_FALSE(cache->update(client).hasError());

    const PlaylistPtr beta = playlist("fb", "Beta", {track("fb", "k2", "Two")});
    watch->addFile("/personal/fb/k2.sbc", audio("k2"));
    watch->failRequest("PUT", "/personal/playlist.jspf", InMemoryWatch::Answer::withStatus(403, true), 1);
    cache->setPlaylist(beta);
    EXPECT_TRUE(cache->flush(client).hasError());
    ASSERT_NE(watch->fileContent("/personal/playlist.jspf").value_or("").find("fb/k2.sbc"), std::string::npos);
    EXPECT_FALSE(cache->readBack().allTracksAgrees);

    cache->removePlaylist(WebDav::Path(beta->remotePath));
    EXPECT_FALSE(cache->flush(client).hasError());
    EXPECT_EQ(watch->fileContent("/personal/playlist.jspf").value_or("").find("fb/k2.sbc"), std::string::npos);
    EXPECT_TRUE(cache->readBack().allTracksAgrees);
}

// After an all-tracks write the watch answered with a failure, whether it
// carried it out or not, the library takes the watch to list only what both
// its document before and the one sent list: a new playlist, or one that
// gained a track, is not shown whole until a write goes through, and one
// both list whole still is.
TEST_F(RefusedLibraryWritesTest, APlaylistTheAllTracksWriteLeftOutIsNotNamedWhole) {
    const PlaylistPtr alpha = playlist("fa", "Alpha", {track("fa", "k1", "One")});
    const PlaylistPtr kept = playlist("fk", "Kept", {track("fk", "k4", "Four")});
    const PlaylistPtr alphaLonger = playlist("fa", "Alpha", {track("fa", "k1", "One"), track("fa", "k3", "Three")});
    const PlaylistPtr beta = playlist("fb", "Beta", {track("fb", "k2", "Two")});
    for (const InMemoryWatch::Answer& refused :
         {InMemoryWatch::Answer::withStatus(507), InMemoryWatch::Answer::withStatus(403, true)}) {
        SCOPED_TRACE(refused.carriedOut);
        watch = InMemoryWatch::create(InMemoryWatch::Options());
        cache = PersonalMusicCache::create();
        WebDav::Client writer(watch, nullptr);
        seed(alpha);
        seed(kept);
        seedIndex({alpha, kept});
        ASSERT_FALSE(cache->update(writer).hasError());
        EXPECT_EQ(cache->playlistsNotNamedWhole(), std::set<std::string>());

        watch->addFile("/personal/fb/k2.sbc", audio("k2"));
        watch->addFile("/personal/fa/k3.sbc", audio("k3"));
        watch->failRequest("PUT", "/personal/playlist.jspf", refused);
        cache->setPlaylist(beta);
        cache->setPlaylist(alphaLonger);
        EXPECT_TRUE(cache->flush(writer).hasError());
        EXPECT_EQ(cache->playlistsNotNamedWhole(),
                  (std::set<std::string>{alpha->description.identity.text, beta->description.identity.text}));

        watch->clearFaults();
        EXPECT_FALSE(cache->flush(writer).hasError());
        EXPECT_EQ(cache->playlistsNotNamedWhole(), std::set<std::string>());
    }
}

// An all-tracks playlist the watch did not let be read agrees with nothing,
// even with no playlist held: the watch may hold none at all, or one that
// names tracks long gone, and the run must not end in success. Only a watch
// without a music root needs none.
TEST_F(RefusedLibraryWritesTest, AnAllTracksPlaylistThatCouldNotBeReadAgreesWithNothing) {
    const struct {
        const char* name;
        bool root;
        bool allTracksHeld;
        int getStatus;  // 0: answered as the tree says
        bool agrees;
    } cases[] = {
        {"missing, its GET answered 409", true, false, 409, false},
        {"held, its GET answered 507", true, true, 507, false},
        {"missing, written by the reading", true, false, 0, true},
        {"no music root", false, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch->remove("/personal");
        if (c.root) {
            seedIndex({});
            if (!c.allTracksHeld)
                watch->remove("/personal/playlist.jspf");
        }
        if (c.getStatus != 0)
            watch->failRequest("GET", "/personal/playlist.jspf", InMemoryWatch::Answer::withStatus(c.getStatus));
        cache = PersonalMusicCache::create();
        cache->update(client);
        EXPECT_EQ(cache->readBack().allTracksAgrees, c.agrees);
        EXPECT_EQ(!Music::RunVerdict::decide(cache->readBack(), {}, {}), c.agrees);
        watch->clearFaults();
    }
}

// A copy the merge lets go whose delete the watch refuses, or carries out
// but answers with a failure, changes nothing of which copy stands for the
// playlist: the one the master names stays named and shown, and the next
// reading lets the other go again, however many tracks it holds. A listing
// that no longer shows the copy's playlist file says the delete was carried
// out: the rest of the copy goes, and the library is whole.
TEST_F(RefusedLibraryWritesTest, ACopyWhoseDeleteIsRefusedNeverOutranksTheNamedCopy) {
    const PlaylistPtr named = playlist("fa", "Alpha", {track("fa", "k1", "One")});
    const PlaylistPtr copy = playlist("fz", "Alpha", {track("fz", "k1", "One"), track("fz", "k2", "Two")});
    const std::string identity = named->description.identity.text;
    for (const bool carriedOut : {false, true}) {
        SCOPED_TRACE(carriedOut ? "carried out" : "not carried out");
        watch->remove("/personal");
        seed(named);
        seed(copy);
        seedIndex({named});
        cache = PersonalMusicCache::create();
        watch->failRequest("DELETE", "/personal/fz/playlist.jspf",
                           InMemoryWatch::Answer::withStatus(403, carriedOut));
        cache->update(client);
        EXPECT_EQ(watch->exists("/personal/fz/playlist.jspf"), !carriedOut);
        EXPECT_EQ(masterPaths(), Strings{"/personal/fa/playlist.jspf"});
        EXPECT_EQ(shownFile(identity), "/personal/fa/playlist.jspf");
        // What the sync writes into is the named copy too.
        ASSERT_TRUE(cache->loadedPlaylistWithIdentity(identity));
        EXPECT_EQ(cache->loadedPlaylistWithIdentity(identity)->remotePath, "/personal/fa/playlist.jspf");
        ASSERT_TRUE(cache->playlistWithIdentity(identity));
        EXPECT_EQ(cache->playlistWithIdentity(identity)->remotePath, "/personal/fa/playlist.jspf");
        EXPECT_EQ(watch->exists("/personal/fz"), !carriedOut);
        EXPECT_EQ(cache->isWhole(), carriedOut);

        watch->clearFaults();
        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_TRUE(watch->exists("/personal/fa/playlist.jspf"));
        EXPECT_FALSE(watch->exists("/personal/fz"));
        EXPECT_EQ(masterPaths(), Strings{"/personal/fa/playlist.jspf"});
        EXPECT_EQ(shownFile(identity), "/personal/fa/playlist.jspf");
        EXPECT_TRUE(cache->isWhole());
    }
}

// After a write of a playlist file that the watch failed, a file that holds
// only the first part of a copy it may hold (the one held before, the one
// sent), with a listing that agrees, is that copy as the watch is still
// writing it: the folder is unread, keeps every file and the playlist the
// library held, and the library is not whole until a reading reads the file
// whole. A copy the watch changed is no playlist of ours and is not taken:
// without a record, its folder goes. While the repair is not known to be
// written, Alpha, which no run chose, still lists a file the watch lacks,
// and no run ends in success.
TEST_F(RefusedLibraryWritesTest, APartOfACopyAfterAFailedWriteLeavesTheFolderUnread) {
    // The watch lacks "Three": the reading writes the file without it.
    const PlaylistPtr alpha =
        playlist("fa", "Alpha", {track("fa", "k1", "One"), track("fa", "k2", "Two"), track("fa", "k3", "Three")});
    const std::string identity = alpha->description.identity.text;
    const std::string file = "/personal/fa/playlist.jspf";
    const struct {
        const char* name;
        InMemoryWatch::Answer refusal;
        // The file then holds the copy with one letter changed, not its
        // first half.
        bool changed;
    } rows[] = {
        {"refused: half the copy held", InMemoryWatch::Answer::withStatus(409), false},
        {"carried out: half the copy sent", InMemoryWatch::Answer::withStatus(403, true), false},
        {"refused: a changed copy", InMemoryWatch::Answer::withStatus(409), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        watch->remove("/personal");
        seed(alpha);
        seedIndex({alpha});
        watch->remove("/personal/fa/k3.sbc");
        cache = PersonalMusicCache::create();
        watch->failRequest("PUT", file, row.refusal, 1);
        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_FALSE(cache->isWhole());
        EXPECT_TRUE(Music::RunVerdict::decide(cache->readBack(), {}, {}));
        watch->clearFaults();
        const std::string whole = watch->fileContent(file).value_or("");
        std::string part = whole.substr(0, whole.size() / 2);
        if (row.changed) {
            part = whole;
            part[part.find("Alpha")] = 'a';
        }
        watch->addFile(file, part);
        const auto folder = watch->tree("/personal/fa");

        EXPECT_FALSE(cache->update(client).hasError());
        if (row.changed) {
            EXPECT_FALSE(watch->exists("/personal/fa"));
            continue;
        }
        EXPECT_EQ(watch->tree("/personal/fa"), folder);
        EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fa")});
        EXPECT_EQ(shownFile(identity), file);
        EXPECT_FALSE(cache->isWhole());

        watch->addFile(file, whole);
        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_TRUE(watch->exists("/personal/fa/k1.sbc"));
        EXPECT_TRUE(watch->exists("/personal/fa/k2.sbc"));
        EXPECT_EQ(shownFile(identity), file);
        EXPECT_TRUE(cache->isWhole());
    }
}

}  // namespace
