#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/watchlibrary/UnreadFolderTest.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RoomBeside.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The room a folder takes that the reading could not read whole, or whose
// files the watch would not delete.
namespace unreadlibrary {
namespace {

// A DELETE answered 404 of a file the listing just showed proves nothing:
// the file counts as still there, its bytes reserved, and the library
// stays as the listing showed it. The other files of a removal still go,
// and its playlist file stays.
TEST_F(UnreadFolderTest, ADeleteAnswered404OfAListedFileKeepsItsBytesCounted) {
    const std::string stray = "stray bytes";
    const struct {
        const char* name;
        const char* file;
        bool removeAlpha;
        uint64_t bytes;
    } cases[] = {
        {"a file beside a playlist", "/personal/fa/stray.sbc", false, stray.size()},
        {"a file in the music root", "/personal/loose.sbc", false, stray.size()},
        {"a track of a playlist removed", "/personal/fa/k1.sbc", true, audio("k1").size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        if (!c.removeAlpha)
            held->addFile(c.file, stray);
        WebDav::Client reader(held, nullptr);
        held->failRequest("DELETE", c.file, Answer::withStatus(404));
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        uint64_t counted = 0;
        if (c.removeAlpha) {
            // The playlist file goes last: the track the watch keeps keeps
            // it, and the playlist counts that track alone.
            cache->removePlaylist(alpha->remotePath);
            EXPECT_TRUE(cache->flush(reader).hasError());
            EXPECT_TRUE(held->exists(alpha->remotePath));
            const auto loaded = cache->loadedPlaylists();
            const auto kept = loaded.find(alpha->description.identity.text);
            ASSERT_NE(kept, loaded.end());
            counted += uint64_t(kept->second->sizeInBytes());
        }
        EXPECT_TRUE(held->exists(c.file));
        EXPECT_EQ(cache->strayBytes() + counted, c.bytes);
    }
}

// The reservation counts every byte the watch holds: the library's playlists
// and the room beside them, where a folder that could not be read counts by
// what its listing showed in that reading, else by what the last reading
// that listed it found there (noted beyond a new start of the program, with
// the playlist it held, so that a copy held elsewhere is not counted twice).
// Only a folder no reading ever listed leaves the room not known.
TEST_F(UnreadFolderTest, AnUnreadFolderCountsWhatItsListingOrTheLastReadingShowed) {
    const auto gamma = playlist("fg", "Gamma", {track("fg", "k5", "Five"), track("fg", "k6", "Six")});
    const auto betaLonger = playlist("fb", "Beta", {track("fb", "k3", "Three"), track("fb", "k4", "Four")});
    const struct {
        const char* name;
        // The program starts again: only the rooms noted are known.
        bool startAgain;
        // The earlier reading notes no room.
        bool noRooms;
        std::function<void(InMemoryWatch&)> fault;
        // A new playlist the run sends once the library is read.
        bool sendGamma;
        bool known;
        // What the run does after the reading (its sends, and a reading
        // back that cannot read a folder); none: the reading leaves a
        // folder unread.
        std::function<void(InMemoryWatch&, PersonalMusicCache&, WebDav::Client&)> run = nullptr;
        // Unread folders that may hold a playlist none of the library's is
        // known to be in.
        size_t unknownPlaylists = 0;
        // Playlists the run removes from the watch.
        size_t removedPlaylists = 0;
    } cases[] = {
        {"RefusedForGood", true, false,
         [](InMemoryWatch& held) { held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403)); }, false,
         true},
        {"OwnWriteStoredThenReadBackShort", false, false,
         [&betaLonger](InMemoryWatch& held) {
             synctest::WatchFixture made;
             made.seed(betaLonger);
             for (const auto& entry : made.watch.tree("/personal/fb"))
                 held.addFile(entry.first, entry.second);
             held.failRequest("GET", "/personal/fb/playlist.jspf", Answer::truncatedBody());
         },
         false, true},
        {"DuplicateWhoseOriginalCannotBeRead", true, false,
         [](InMemoryWatch& held) {
             for (const auto& entry : held.tree("/personal/fb"))
                 held.addFile("/personal/fc" + entry.first.substr(12), entry.second);
             held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
         },
         false, true},
        {"RefusedFromTheFirstReadingThenASend", true, false,
         [](InMemoryWatch& held) { held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403)); }, true,
         true},
        {"NeverListed", true, true,
         [](InMemoryWatch& held) { held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403)); }, false,
         false},
        // Sent into a folder after its listing: the reading back that
        // cannot list it counts the file all the same.
        {"SentIntoAFolderWhosePlaylistFileCannotBeRead", false, false,
         [](InMemoryWatch& held) { held.failRequest("GET", "/personal/fb/playlist.jspf", Answer::withStatus(409)); },
         false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             sendFile(held, cache, "/personal/fb/k4.sbc");
             cache.flush(reader);
             held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
         }},
        // Sent again over a file the listing showed: the watch holds it
        // once, by what was sent.
        {"SentAgainIntoAFolderWhosePlaylistFileCannotBeRead", false, false,
         [](InMemoryWatch& held) { held.failRequest("GET", "/personal/fb/playlist.jspf", Answer::withStatus(409)); },
         false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             sendFile(held, cache, "/personal/fb/k3.sbc");
             cache.flush(reader);
             held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
         }},
        // Sent again over a file the noted listing showed, once no listing
        // can be had: the folder holds the file once, by what was sent,
        // before the folders are noted again and after.
        {"SentAgainIntoAFolderKnownOnlyByItsNote", false, false,
         [](InMemoryWatch& held) { held.failRequest("GET", "/personal/fb/playlist.jspf", Answer::withStatus(409)); },
         false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
             sendFile(held, cache, "/personal/fb/k3.sbc");
         }},
        {"SentAgainIntoAFolderKnownOnlyByItsNoteThenNotedAgain", false, false,
         [](InMemoryWatch& held) { held.failRequest("GET", "/personal/fb/playlist.jspf", Answer::withStatus(409)); },
         false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
             sendFile(held, cache, "/personal/fb/k3.sbc");
             cache.flush(reader);
         }},
        // Sent again over a file beside Beta's playlist whose delete the
        // reading's removal could not have carried out, once no listing can
        // be had: the note counts the file the watch kept once, and what was
        // sent replaces it.
        {"SentAgainOverAFileTheReadingCouldNotDelete", false, false,
         [](InMemoryWatch& held) {
             held.addFile("/personal/fb/k9.sbc", audio("k9"));
             held.failRequest("DELETE", "/personal/fb/k9.sbc", Answer::withStatus(403));
         },
         false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             ASSERT_TRUE(held.exists("/personal/fb/k9.sbc"));
             held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
             sendFile(held, cache, "/personal/fb/k9.sbc");
         }},
        // A write of Alpha's file without Two leaves Two's file, until a
        // listing settles it.
        {"TrackLeftByAWriteInAFolderTheReadingBackCannotList", false, false, [](InMemoryWatch&) {}, false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             cache.setPlaylist(playlist("fa", "Alpha", {track("fa", "k1", "One")}));
             ASSERT_FALSE(cache.flush(reader).hasError());
             held.failRequest("PROPFIND", "/personal/fa", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
         }},
        // The watch stores Alpha's file written without Two but answers a
        // failure, and the reading back's listing leaves the file out; the
        // reading writes it again, which leaves Two beside it, as the
        // listing showed: Two is counted once.
        {"TrackLeftByAWriteInAFolderWhosePlaylistFileTheListingLeftOut", false, false, [](InMemoryWatch&) {}, false,
         true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             cache.setPlaylist(playlist("fa", "Alpha", {track("fa", "k1", "One")}));
             held.failRequest("PUT", "/personal/fa/playlist.jspf", Answer::withStatus(403, true));
             EXPECT_TRUE(cache.flush(reader).hasError());
             held.clearFaults();
             held.failRequest("PROPFIND", "/personal/fa", Answer::listingWithout("playlist.jspf"));
             ASSERT_FALSE(cache.update(reader).hasError());
             ASSERT_EQ(cache.unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fa")});
             ASSERT_TRUE(held.exists("/personal/fa/k2.sbc"));
         }},
        // The reading's listing of Alpha's folder leaves out One, which
        // the playlist file read whole lists, and One's own request shows
        // it: Alpha keeps One, and once its folder cannot be listed, it
        // counts by a note that holds One. Where One's own request does not
        // answer, the folder is unread, its room not known.
        {"TrackTheListingLeftOutShownByItsOwnRequest", true, true,
         [](InMemoryWatch& held) { held.failRequest("PROPFIND", "/personal/fa", Answer::listingWithout("k1.sbc"), 1); },
         false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             ASSERT_TRUE(cache.unreadFolders().empty());
             held.failRequest("PROPFIND", "/personal/fa", Answer::withStatus(409));
             ASSERT_FALSE(cache.update(reader).hasError());
             ASSERT_EQ(cache.unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fa")});
         }},
        {"TrackTheListingLeftOutWhoseOwnRequestIsRefused", true, true,
         [](InMemoryWatch& held) {
             held.failRequest("PROPFIND", "/personal/fa", Answer::listingWithout("k1.sbc"), 1);
             held.failRequest("PROPFIND", "/personal/fa/k1.sbc", Answer::withStatus(403));
         },
         false, false},
        // No master names Beta and the root's listing leaves its folder
        // out: one answer against the library's own reading of it, or the
        // note it kept of it, so the folder is asked after on its own.
        {"AFolderReadThatTheRootLeavesOutAndNoMasterNames", false, false, [](InMemoryWatch&) {}, false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             held.remove("/personal/playlists.jspf");
             held.failRequest("PROPFIND", "/personal", Answer::listingWithout("fb"));
             ASSERT_FALSE(cache.update(reader).hasError());
         }},
        {"AFolderNotedThatTheRootLeavesOutAndNoMasterNames", true, false,
         [](InMemoryWatch& held) {
             held.remove("/personal/playlists.jspf");
             held.failRequest("PROPFIND", "/personal", Answer::listingWithout("fb"));
         },
         false, true, [](InMemoryWatch&, PersonalMusicCache&, WebDav::Client&) {}},
        // The run ends after a file of a new playlist, before its playlist
        // file and any reading back.
        {"SentIntoANewFolderWithoutAPlaylistFile", false, false, [](InMemoryWatch&) {}, false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client&) {
             held.addFolder("/personal/fg");
             sendFile(held, cache, "/personal/fg/k5.sbc");
         }},
        // A file the watch stored while it answered its upload with a
        // failure, shown by the listing the write of the playlist file takes,
        // is counted once the reading back cannot list the folder.
        {"AnUploadStoredButAnsweredWithAFailure", false, false, [](InMemoryWatch&) {}, false, true,
         [&betaLonger](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             held.addFile("/personal/fb/k9.sbc", audio("k9"));
             sendFile(held, cache, "/personal/fb/k4.sbc");
             cache.setPlaylist(betaLonger);
             ASSERT_FALSE(cache.flush(reader).hasError());
             held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
         }},
        // Beta's file lists Four, which the watch lacks. The watch stores
        // Four while it answers its upload with a failure, and refuses the
        // write of Beta's file without it: the listing that write took
        // showed Four, which no playlist counts, as the file read lists it
        // as missing. It is counted once the reading back cannot list the
        // folder.
        {"AFileItsPlaylistListsAsMissingStoredWhileItsUploadFailed", false, false,
         [&betaLonger](InMemoryWatch& held) {
             synctest::WatchFixture made;
             made.seed(betaLonger);
             for (const auto& entry : made.watch.tree("/personal/fb")) {
                 if (entry.first != "/personal/fb/k4.sbc")
                     held.addFile(entry.first, entry.second);
             }
             held.failRequest("PUT", "/personal/fb/playlist.jspf", Answer::withStatus(403));
         },
         false, true,
         [this](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             held.addFile("/personal/fb/k4.sbc", audio("k4"));
             cache.setPlaylist(beta);
             cache.flush(reader);
             held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
         }},
        // Alpha's removal deletes One, and the watch refuses Two's delete,
        // which keeps Alpha's playlist file; the reading back cannot read
        // the file. The copy of Alpha the screens were shown is kept for the
        // unread file, and counts but One, which the delete's answer and the
        // listing agree is gone.
        {"ARemovalCutShortWhosePlaylistFileTheReadingBackCannotRead", false, false, [](InMemoryWatch&) {}, false,
         true,
         [this](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             cache.setLastShown(cache.loadedPlaylists());
             held.failRequest("DELETE", "/personal/fa/k2.sbc", Answer::withStatus(507));
             cache.removePlaylist(alpha->remotePath);
             cache.flush(reader);
             ASSERT_TRUE(held.exists("/personal/fa/playlist.jspf"));
             ASSERT_FALSE(held.exists("/personal/fa/k1.sbc"));
             ASSERT_TRUE(held.exists("/personal/fa/k2.sbc"));
             held.failRequest("GET", "/personal/fa/playlist.jspf", Answer::withStatus(507));
             ASSERT_FALSE(cache.update(reader).hasError());
             EXPECT_EQ(cache.unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fa")});
         }},
        // Alpha's removal goes through whole after the screens were shown
        // Alpha. The reading back finds its folder gone from the root, and
        // its own listing fails: what the screens were shown of Alpha is not
        // kept for it, as this program's own deletes took every file of it.
        {"ARemovalCarriedOutWhoseFolderTheReadingBackCannotList", false, false, [](InMemoryWatch&) {}, false, true,
         [this](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             cache.setLastShown(cache.loadedPlaylists());
             cache.removePlaylist(alpha->remotePath);
             ASSERT_FALSE(cache.flush(reader).hasError());
             ASSERT_FALSE(held.exists("/personal/fa"));
             held.failRequest("PROPFIND", "/personal/fa", Answer::withStatus(409));
             ASSERT_FALSE(cache.update(reader).hasError());
         },
         0, 1},
        // A new playlist's file the watch will not take, in a folder its
        // listing before the write showed: the reading back that cannot list
        // the folder counts what that listing showed.
        {"ANewPlaylistFileTheWatchRefuses", false, false, [](InMemoryWatch&) {}, false, true,
         [&gamma](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             held.addFolder("/personal/fg");
             sendFile(held, cache, "/personal/fg/k5.sbc");
             cache.setPlaylist(gamma);
             held.failRequest("PUT", "/personal/fg/playlist.jspf", Answer::withStatus(403));
             EXPECT_TRUE(cache.flush(reader).hasError());
             held.failRequest("PROPFIND", "/personal/fg", Answer::withStatus(409));
             ASSERT_FALSE(cache.update(reader).hasError());
             EXPECT_FALSE(held.exists("/personal/fg/playlist.jspf"));
         },
         true},
        // A folder without a playlist file whose file the watch would not
        // delete: the reading back that cannot list it counts what the
        // reading left there.
        {"AFileTheReadingCouldNotDeleteInAFolderWithoutAPlaylistFile", false, false,
         [](InMemoryWatch& held) {
             held.addFile("/personal/fg/k9.sbc", audio("k9"));
             held.failRequest("DELETE", "/personal/fg/k9.sbc", Answer::withStatus(403));
         },
         false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             ASSERT_TRUE(held.exists("/personal/fg/k9.sbc"));
             held.failRequest("PROPFIND", "/personal/fg", Answer::withStatus(409));
             ASSERT_FALSE(cache.update(reader).hasError());
         },
         true},
        // A file sent into a folder whose playlist is then removed, and whose
        // delete the watch refuses: the reading back that cannot list the
        // folder counts it, once.
        {"AFileSentIntoAFolderWhoseRemovalIsRefused", false, false, [](InMemoryWatch&) {}, false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             sendFile(held, cache, "/personal/fa/k3.sbc");
             cache.removePlaylist(WebDav::Path("/personal/fa/playlist.jspf"));
             held.failRequest("DELETE", "/personal/fa/k3.sbc", Answer::withStatus(403));
             cache.flush(reader);
             ASSERT_TRUE(held.exists("/personal/fa/k3.sbc"));
             held.failRequest("PROPFIND", "/personal/fa", Answer::withStatus(409));
             ASSERT_FALSE(cache.update(reader).hasError());
         }},
        // A subfolder whose own listing fails holds what no count includes,
        // in a folder read whole or one whose playlist file cannot be read;
        // one the reading lists and deletes leaves the room known.
        {"ASubfolderNoListingShowed", false, false,
         [](InMemoryWatch& held) {
             held.addFile("/personal/fb/sub/k9.sbc", audio("k9"));
             held.failRequest("PROPFIND", "/personal/fb/sub", Answer::withStatus(404));
         },
         false, false, [](InMemoryWatch&, PersonalMusicCache&, WebDav::Client&) {}},
        {"ASubfolderInAFolderWhosePlaylistFileCannotBeRead", false, false,
         [](InMemoryWatch& held) {
             held.addFile("/personal/fb/sub/k9.sbc", audio("k9"));
             held.failRequest("GET", "/personal/fb/playlist.jspf", Answer::withStatus(409));
         },
         false, false},
        // A folder without a playlist file keeps a file whose delete the
        // watch refuses, counted beside the playlists; the reading back
        // cannot list it. No playlist was there, but one may be now.
        {"AFileKeptInAFolderWithoutAPlaylistFile", false, false,
         [](InMemoryWatch& held) {
             held.addFile("/personal/fc/k9.sbc", audio("k9"));
             held.failRequest("DELETE", "/personal/fc/k9.sbc", Answer::withStatus(403));
         },
         false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             ASSERT_TRUE(held.exists("/personal/fc/k9.sbc"));
             held.failRequest("PROPFIND", "/personal/fc", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
             ASSERT_EQ(cache.unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fc")});
         },
         1},
        {"ASubfolderTheReadingDeletes", false, false,
         [](InMemoryWatch& held) { held.addFile("/personal/fb/sub/k9.sbc", audio("k9")); }, false, true,
         [](InMemoryWatch& held, PersonalMusicCache&, WebDav::Client&) {
             EXPECT_FALSE(held.exists("/personal/fb/sub/k9.sbc"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        WebDav::Client reader(held, nullptr);
        const auto rooms = std::make_shared<Music::FolderNotes>();
        auto earlier = PersonalMusicCache::create();
        if (!c.noRooms)
            earlier->setFolderNotes(rooms);
        ASSERT_FALSE(earlier->update(reader).hasError());

        c.fault(*held);
        auto cache = c.startAgain ? PersonalMusicCache::create() : earlier;
        cache->setFolderNotes(rooms);
        ASSERT_FALSE(cache->update(reader).hasError());
        if (c.run)
            ASSERT_NO_FATAL_FAILURE(c.run(*held, *cache, reader));
        else
            EXPECT_FALSE(cache->unreadFolders().empty());
        if (c.sendGamma) {
            for (const char* key : {"k5", "k6"})
                held->addFile(std::string("/personal/fg/") + key + ".sbc", audio(key));
            cache->setPlaylist(gamma);
            cache->flush(reader);
            ASSERT_TRUE(held->exists("/personal/fg/playlist.jspf"));
            // Noted at once, for a start that cannot read its folder.
            const auto noted = rooms->noteOf("/personal/fg");
            ASSERT_TRUE(noted);
            EXPECT_EQ(noted->identity, identityOf(gamma));
            EXPECT_EQ(noted->key, identityOf(gamma));
        }

        const auto playlists = cache->loadedPlaylists();
        const Music::RoomBeside beside = cache->roomBeside(playlists);
        EXPECT_EQ(beside.known, c.known);
        if (!c.known)
            continue;
        uint64_t playlistBytes = 0;
        for (const auto& entry : playlists)
            playlistBytes += uint64_t(entry.second->sizeInBytes());
        const uint64_t bytes = beside.withPlaylists(playlistBytes);
        uint64_t audioOnTheWatch = 0;
        for (const auto& entry : held->tree("/personal")) {
            if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".sbc") == 0)
                audioOnTheWatch += entry.second.size();
        }
        EXPECT_EQ(bytes, audioOnTheWatch);
        EXPECT_EQ(playlists.size() + size_t(beside.playlists) + c.removedPlaylists,
                  (c.sendGamma ? 3u : 2u) + c.unknownPlaylists);
    }
}

}  // namespace
}  // namespace unreadlibrary
