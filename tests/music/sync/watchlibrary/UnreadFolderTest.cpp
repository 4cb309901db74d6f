#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/watchlibrary/AlphaBetaWatch.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/LibraryReadBack.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UnreadFolders.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace unreadlibrary {
namespace {

class UnreadFolderTest : public AlphaBetaWatchTest {};

// An answer that contradicts the listing just read counts as unread: the
// folder keeps its master entry and the library what it held of it, nothing
// is written or deleted, and the library is not whole until a reading agrees.
// After a write of Beta's file that the watch carried out but answered 403,
// half its bytes are no damaged copy the watch kept: taken for one, the file
// was written anew and every file it listed deleted.
TEST_F(UnreadFolderTest, AnAnswerContradictingTheListingLeavesTheFolderUnread) {
    const struct {
        const char* name;
        const char* method;
        const char* path;
        Answer answer;
        bool writtenInDoubt;
    } cases[] = {
        {"the listing of a listed folder answers 404", "PROPFIND", "/personal/fb", Answer::withStatus(404), false},
        {"a listed playlist file answers 404", "GET", "/personal/fb/playlist.jspf", Answer::withStatus(404), false},
        {"the listing of a listed folder is refused", "PROPFIND", "/personal/fb", Answer::withStatus(403), false},
        {"a listed playlist file answers half its bytes", "GET", "/personal/fb/playlist.jspf",
         Answer::truncatedBody(), false},
        {"a playlist file written in doubt answers half its bytes", "GET", "/personal/fb/playlist.jspf",
         Answer::truncatedBody(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        WebDav::Client reader(held, nullptr);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        ASSERT_TRUE(cache->isWhole());
        if (c.writtenInDoubt) {
            held->failRequest("PUT", "/personal/fb/playlist.jspf", Answer::withStatus(403, true));
            cache->setPlaylist(playlist("fb", "Beta", {track("fb", "k3", "Three, retitled")}));
            ASSERT_TRUE(cache->flush(reader).hasError());
            held->clearFaults();
        }
        const Tree before = held->tree();

        held->failRequest(c.method, c.path, c.answer);
        // Twice: a second reading that meets the same answer keeps it too.
        for (int reading = 0; reading < 2; ++reading) {
            EXPECT_FALSE(cache->update(reader).hasError());
            EXPECT_FALSE(cache->isWhole());
            EXPECT_TRUE(cache->holdsUnreadFolders());
            EXPECT_EQ(cache->loadedPlaylists().count(identityOf(beta)), 1u);
            EXPECT_FALSE(cache->flush(reader).hasError());
            EXPECT_EQ(held->tree(), before);
        }
        held->clearFaults();
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_TRUE(cache->isWhole());
        EXPECT_EQ(held->tree(), before);
    }
}

// On a store that folds letter case, a master that spells Beta's folder "FB"
// while the root's listing leaves "fb" out has the listing of "FB" answer
// with the files of "fb": a listing that names files outside its folder
// contradicts itself, and counts as unread, never as an empty folder whose
// playlist is gone. The master keeps the entry until a reading agrees.
TEST_F(UnreadFolderTest, AListingNamingFilesOutsideItsFolderLeavesTheFolderUnread) {
    InMemoryWatch::Options options;
    options.foldCase = true;
    auto folding = InMemoryWatch::create(options);
    for (const auto& entry : libraryOf({alpha, beta})) {
        if (entry.second == "<folder>") {
            folding->addFolder(entry.first);
            continue;
        }
        std::string content = entry.second;
        const size_t named = content.find("fb/playlist.jspf");
        if (entry.first == "/personal/playlists.jspf" && named != std::string::npos)
            content.replace(named, 2, "FB");
        folding->addFile(entry.first, content);
    }
    const std::string master = folding->fileContent("/personal/playlists.jspf").value_or("");
    ASSERT_NE(master.find("FB/playlist.jspf"), std::string::npos);
    WebDav::Client reader(folding, nullptr);
    auto cache = PersonalMusicCache::create();

    folding->failRequest("PROPFIND", "/personal", Answer::listingWithout("fb"));
    EXPECT_FALSE(cache->update(reader).hasError());
    EXPECT_TRUE(cache->holdsUnreadFolders());
    EXPECT_FALSE(cache->isWhole());
    EXPECT_EQ(folding->fileContent("/personal/playlists.jspf").value_or(""), master);
    EXPECT_TRUE(folding->exists("/personal/fb/playlist.jspf"));
    EXPECT_TRUE(folding->exists("/personal/fb/k3.sbc"));

    folding->clearFaults();
    ASSERT_FALSE(cache->update(reader).hasError());
    EXPECT_TRUE(cache->isWhole());
    EXPECT_EQ(cache->loadedPlaylists().count(identityOf(beta)), 1u);
    EXPECT_TRUE(cache->readBack().named.count(identityOf(beta)));
}

// A DELETE answered 404 of a file the listing just showed proves nothing:
// the file counts as still there, its bytes reserved, and the library
// stays as the listing showed it.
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
        {"a track of a playlist removed", "/personal/fa/k1.sbc", true, audio("k1").size() + audio("k2").size()},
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
        if (c.removeAlpha) {
            cache->removePlaylist(alpha->remotePath);
            EXPECT_FALSE(cache->flush(reader).hasError());
        }
        EXPECT_TRUE(held->exists(c.file));
        EXPECT_EQ(cache->strayBytes(), c.bytes);
    }
}

// While Beta's folder cannot be read, Alpha is removed: Beta keeps what the
// library last held of it, or else what the screens last showed, in the
// playlists; the all-tracks playlist names its tracks (of a Beta known to
// neither, as the watch's own all-tracks playlist lists them) and no file of
// Alpha once Alpha is gone.
TEST_F(UnreadFolderTest, AnUnreadFolderKeepsWhatItLastHeld) {
    enum Known { HeldByTheLibrary, ShownByTheScreens, KnownToNeither };
    for (const Known known : {HeldByTheLibrary, ShownByTheScreens, KnownToNeither}) {
        SCOPED_TRACE(known);
        auto held = watchHolding(libraryOf({alpha, beta}));
        WebDav::Client reader(held, nullptr);
        const Tree betaBefore = held->tree("/personal/fb");
        auto shown = PersonalMusicCache::create();
        ASSERT_FALSE(shown->update(reader).hasError());
        auto cache = known == HeldByTheLibrary ? shown : PersonalMusicCache::create();
        if (known == ShownByTheScreens)
            cache->setLastShown(shown->loadedPlaylists());

        held->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fb")});
        EXPECT_EQ(cache->holdsEveryUnreadPlaylist(), known != KnownToNeither);
        const auto loaded = cache->loadedPlaylists();
        ASSERT_EQ(loaded.count(identityOf(beta)), known == KnownToNeither ? 0u : 1u);
        if (known != KnownToNeither) {
            EXPECT_EQ(loaded.at(identityOf(beta))->sizeInBytes(), int64_t(audio("k3").size()));
        }

        cache->removePlaylist(alpha->remotePath);
        EXPECT_FALSE(cache->flush(reader).hasError());
        EXPECT_FALSE(held->exists("/personal/fa"));
        EXPECT_EQ(held->tree("/personal/fb"), betaBefore);
        const Tree meant = libraryOf({beta});
        for (const char* index : {"/personal/playlists.jspf", "/personal/playlist.jspf"})
            EXPECT_EQ(held->fileContent(index), meant.at(index)) << index;
        EXPECT_FALSE(cache->isWhole());
    }
}

// The reservation counts every byte the watch holds: the library's playlists
// and the room beside them, where a folder that could not be read counts by
// what its listing showed in that reading, else by what the last reading
// that listed it found there (noted beyond a new start of the program, with
// the playlist it held, so that a copy held elsewhere is not counted twice).
// Only a folder no reading ever listed leaves the room not known.
// The run sends an audio file whole, as the sync does, and notes it.
void sendFile(InMemoryWatch& held, PersonalMusicCache& cache, const std::string& path) {
    const std::string bytes = audio(WebDav::Path(path).fileName().substr(0, 2));
    held.addFile(path, bytes);
    Music::UploadRecord::Upload sent;
    sent.path = path;
    sent.size = int64_t(bytes.size());
    cache.recordUpload(sent);
}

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
        // A write of Alpha's file without Two leaves Two's file, until a
        // listing settles it.
        {"TrackLeftByAWriteInAFolderTheReadingBackCannotList", false, false, [](InMemoryWatch&) {}, false, true,
         [](InMemoryWatch& held, PersonalMusicCache& cache, WebDav::Client& reader) {
             cache.setPlaylist(playlist("fa", "Alpha", {track("fa", "k1", "One")}));
             ASSERT_FALSE(cache.flush(reader).hasError());
             held.failRequest("PROPFIND", "/personal/fa", Answer::withStatus(403));
             ASSERT_FALSE(cache.update(reader).hasError());
         }},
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
        uint64_t bytes = beside.bytes;
        for (const auto& entry : playlists)
            bytes += uint64_t(entry.second->sizeInBytes());
        uint64_t audioOnTheWatch = 0;
        for (const auto& entry : held->tree("/personal")) {
            if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".sbc") == 0)
                audioOnTheWatch += entry.second.size();
        }
        EXPECT_EQ(bytes, audioOnTheWatch);
        EXPECT_EQ(playlists.size() + size_t(beside.playlists), c.sendGamma ? 3u : 2u);
    }
}

// What the library last held of Beta is no proof of what its folder holds
// now: another computer has since listed Four there too. While the folder
// cannot be read, a run that sets Beta with the tracks it saw, or removes
// it, leaves its playlist file and its files as they are, and the master
// still names it; a reading that agrees finds Beta whole.
TEST_F(UnreadFolderTest, APlaylistInAnUnreadFolderKeepsItsFile) {
    const auto fuller = playlist("fb", "Beta", {track("fb", "k3", "Three"), track("fb", "k4", "Four")});
    const struct {
        const char* name;
        std::function<void(PersonalMusicCache& cache)> change;
    } cases[] = {
        {"set with the tracks the run saw", [this](PersonalMusicCache& cache) { cache.setPlaylist(beta); }},
        {"removed", [this](PersonalMusicCache& cache) { cache.removePlaylist(beta->remotePath); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        WebDav::Client reader(held, nullptr);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        for (const auto& entry : libraryOf({alpha, fuller}))
            held->addFile(entry.first, entry.second);
        const Tree before = held->tree();

        held->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
        ASSERT_FALSE(cache->update(reader).hasError());
        ASSERT_TRUE(cache->holdsUnreadFolders());
        c.change(*cache);
        EXPECT_FALSE(cache->flush(reader).hasError());
        EXPECT_EQ(held->tree(), before);
        EXPECT_FALSE(cache->isWhole());

        held->clearFaults();
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_TRUE(cache->isWhole());
        EXPECT_EQ(held->tree(), before);
    }
}

// A root listing that leaves Beta's folder out, and a 404 on that folder's
// listing, make the reading take Beta for gone. The run then sets a Beta of
// its own there without Four, whose upload the watch refused. The watch now
// shows Beta's playlist file, which this run never read: it is not written
// over, which would leave Four listed by nothing for the next reading to
// delete, a whole file of a whole playlist; nor by a later reading that
// lists the file but cannot fetch it. A reading that agrees finds Beta whole.
TEST_F(UnreadFolderTest, APlaylistFileTheReadingTookForGoneIsNotWrittenOver) {
    const auto fuller = playlist("fb", "Beta", {track("fb", "k3", "Three"), track("fb", "k4", "Four")});
    const struct {
        const char* name;
        const char* method;  // empty: the next reading agrees
        Answer answer;
    } cases[] = {
        {"the next reading agrees", "", Answer::normal()},
        {"the next reading cannot fetch the file", "GET", Answer::withStatus(403)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, fuller}));
        WebDav::Client reader(held, nullptr);
        const auto folderOfBeta = [&held] { return held->tree("/personal/fb"); };
        const Tree before = folderOfBeta();
        held->failRequest("PROPFIND", "/personal", Answer::listingWithout("fb"), 1);
        held->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(404), 1);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        ASSERT_EQ(cache->loadedPlaylists().count(identityOf(beta)), 0u);

        cache->setPlaylist(beta);
        EXPECT_TRUE(cache->flush(reader).hasError());
        EXPECT_FALSE(cache->isWhole());
        EXPECT_EQ(folderOfBeta(), before);

        if (*c.method) {
            held->failRequest(c.method, "/personal/fb/playlist.jspf", c.answer);
            EXPECT_FALSE(cache->update(reader).hasError());
            EXPECT_FALSE(cache->isWhole());
            EXPECT_EQ(folderOfBeta(), before);
            held->clearFaults();
        }
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_TRUE(cache->isWhole());
        ASSERT_EQ(cache->loadedPlaylists().count(identityOf(beta)), 1u);
        EXPECT_EQ(cache->loadedPlaylists().at(identityOf(beta))->tracks.size(), 2u);
        EXPECT_EQ(folderOfBeta(), before);
    }
}

// A fuller copy of Beta in a folder the master does not name does not take
// the place of the unread one: what the library last held of it proves no
// duplicate. Nor is the copy named, and the sync holds Beta back, while
// Beta's folder cannot be read: named, the copy would outrank Beta once the
// folder is read, and Beta would go as the duplicate.
TEST_F(UnreadFolderTest, AnUnreadFolderIsNeverMergedAway) {
    for (const bool heldBefore : {true, false}) {
        SCOPED_TRACE(heldBefore ? "the library held Beta" : "the library holds nothing of Beta");
        auto held = watchHolding(libraryOf({alpha, beta}));
        WebDav::Client reader(held, nullptr);
        auto cache = PersonalMusicCache::create();
        if (heldBefore) {
            ASSERT_FALSE(cache->update(reader).hasError());
        }
        const Tree betaBefore = held->tree("/personal/fb");
        const auto masterBefore = held->fileContent("/personal/playlists.jspf");
        for (const auto& entry :
             libraryOf({playlist("fc", "Beta", {track("fc", "k3", "Three"), track("fc", "k4", "Four")})})) {
            if (WebDav::Path(entry.first).isBelow("/personal/fc"))
                held->addFile(entry.first, entry.second);
        }
        held->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));

        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_EQ(held->tree("/personal/fb"), betaBefore);
        EXPECT_TRUE(held->exists("/personal/fc/playlist.jspf"));
        EXPECT_EQ(held->fileContent("/personal/playlists.jspf"), masterBefore);
        EXPECT_EQ(cache->unnamedPlaylists().count(identityOf(beta)), 1u);
        EXPECT_TRUE(cache->mayBeInUnreadFolder(beta->description));
        EXPECT_FALSE(cache->isWhole());

        held->clearFaults();
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_EQ(held->tree("/personal/fb"), betaBefore);
        EXPECT_FALSE(held->exists("/personal/fc"));
        EXPECT_TRUE(cache->isWhole());
    }
}

// Gamma's folder, which the master does not name, could not be read, and
// the root's next listing leaves it out: the folder is asked after on its
// own. Its listing reads it; any failure leaves it unread, a 404 too, as it
// contradicts the listing that showed Gamma's file. Forgotten, Gamma dropped
// out of the library while the watch held it, and a run that unticked it
// ended in SUCCESS.
TEST_F(UnreadFolderTest, AnUnreadFolderTheRootLeavesOutIsAskedAfter) {
    const struct {
        const char* name;
        Answer answer;
        bool held;
        bool unread;
    } cases[] = {
        {"listed on its own", Answer::normal(), true, false},
        {"answers 404", Answer::withStatus(404), false, true},
        {"answers 403", Answer::withStatus(403), false, true},
    };
    const auto gamma = playlist("fg", "Gamma", {track("fg", "k5", "Five")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        for (const auto& entry : libraryOf({gamma})) {
            if (WebDav::Path(entry.first).isBelow("/personal/fg"))
                held->addFile(entry.first, entry.second);
        }
        const Tree before = held->tree("/personal/fg");
        WebDav::Client reader(held, nullptr);
        held->failRequest("GET", "/personal/fg/playlist.jspf", Answer::withStatus(403), 1);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        ASSERT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fg")});

        held->clearFaults();
        held->failRequest("PROPFIND", "/personal", Answer::listingWithout("fg"), 1);
        held->failRequest("PROPFIND", "/personal/fg", c.answer, 1);
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_EQ(cache->loadedPlaylists().count(identityOf(gamma)), c.held ? 1u : 0u);
        EXPECT_EQ(cache->holdsUnreadFolders(), c.unread);
        EXPECT_EQ(held->tree("/personal/fg"), before);
    }
}

// Delta, a playlist in "fd" beside Alpha and Beta, named by the master or
// by nothing; its folder's listing leaves out its playlist file, so that the
// folder shows only its track. A file the library saw before, listed but
// unread or read whole, is gone only by a delete of the program's own: the
// listing contradicts what the library knows, whatever the file answers. Of
// any other file, the file's own answer decides: one that serves it
// contradicts the listing. Either way the folder is left unread, untouched:
// taken for a folder without a playlist, it went with Delta, and the master
// was written without it. The file's own 404 agrees with the listing, and
// the folder goes with its track. A 404 on the folder's delete is settled
// by a listing taken at once: one that shows the folder keeps it, read and
// empty; one that fails leaves the listing before contradicted, and the
// folder unread.
TEST_F(UnreadFolderTest, AListingThatLeavesOutThePlaylistFileIsNoProofOfAnEmptyFolder) {
    enum class Seen { Never, ListedUnread, ReadWhole };
    const struct {
        const char* name;
        bool named;
        Seen seen;
        Answer file;
        bool fileGone;
        Answer folderDelete;
        bool unread;
        // The listing of the folder after its delete.
        Answer listingAfter = Answer::normal();
    } cases[] = {
        {"listed before, the file answers 404", true, Seen::ListedUnread, Answer::withStatus(404), false,
         Answer::normal(), true},
        {"listed before, the file answers 500", true, Seen::ListedUnread, Answer::withStatus(500), false,
         Answer::normal(), true},
        {"read whole before", true, Seen::ReadWhole, Answer::normal(), false, Answer::normal(), true},
        {"read whole before, the file answers 404", true, Seen::ReadWhole, Answer::withStatus(404), false,
         Answer::normal(), true},
        {"named by the master", true, Seen::Never, Answer::normal(), false, Answer::normal(), true},
        {"named by the master, the file answers 500", true, Seen::Never, Answer::withStatus(500), false,
         Answer::normal(), true},
        {"named by the master, the file answers 404, a listing after shows it", true, Seen::Never,
         Answer::withStatus(404), false, Answer::normal(), true},
        {"named by the master, the file gone", true, Seen::Never, Answer::normal(), true, Answer::normal(), false},
        {"named by the master, the file gone, the folder's delete answers 404", true, Seen::Never, Answer::normal(),
         true, Answer::withStatus(404), false},
        {"named by the master, the file gone, the folder's delete answers 404, a listing after fails", true,
         Seen::Never, Answer::normal(), true, Answer::withStatus(404), true, Answer::withStatus(403)},
        {"named by nothing", false, Seen::Never, Answer::normal(), false, Answer::normal(), true},
        {"named by nothing, the file gone", false, Seen::Never, Answer::normal(), true, Answer::normal(), false},
    };
    const auto delta = playlist("fd", "Delta", {track("fd", "k6", "Six")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf(c.named ? Playlists{alpha, beta, delta} : Playlists{alpha, beta}));
        for (const auto& entry : libraryOf({delta})) {
            if (WebDav::Path(entry.first).isBelow("/personal/fd"))
                held->addFile(entry.first, entry.second);
        }
        WebDav::Client reader(held, nullptr);
        auto cache = PersonalMusicCache::create();
        if (c.seen != Seen::Never) {
            if (c.seen == Seen::ListedUnread)
                held->failRequest("GET", "/personal/fd/playlist.jspf", Answer::withStatus(403), 1);
            ASSERT_FALSE(cache->update(reader).hasError());
            ASSERT_EQ(cache->holdsUnreadFolders(), c.seen == Seen::ListedUnread);
            held->clearFaults();
        }
        if (c.fileGone)
            held->remove("/personal/fd/playlist.jspf");
        const Tree before = held->tree();
        held->failRequest("PROPFIND", "/personal/fd", Answer::listingWithout("playlist.jspf"), 1);
        for (const char* method : {"GET", "HEAD", "PROPFIND"})
            held->failRequest(method, "/personal/fd/playlist.jspf", c.file, 1);
        held->failRequest("DELETE", "/personal/fd", c.folderDelete, 1);
        // The folder's listings: the one left out, the one that confirms the
        // file gone, the one after the delete.
        held->failRequest("PROPFIND", "/personal/fd", c.listingAfter, 3);
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_EQ(cache->holdsUnreadFolders(), c.unread);
        EXPECT_EQ(cache->isWhole(), !c.unread);
        if (c.unread && !c.fileGone) {
            EXPECT_EQ(held->tree(), before);
            EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fd")});
        } else if (!c.unread) {
            EXPECT_EQ(held->exists("/personal/fd"), c.folderDelete.kind != Answer::Kind::Normal);
        }
    }
}

// While Beta's folder cannot be read, only a playlist it may hold waits: the
// playlist the folder held when the library last knew it, whatever it is
// called now, and one the record says was sent into it. Of a folder the
// library knows nothing of, every playlist waits: its master entry's name
// does not tell a playlist renamed here since. What the library knew
// outlasts the program: a reading after a new start knows it too.
TEST_F(UnreadFolderTest, OnlyThePlaylistsAnUnreadFolderMayHoldAreHeldBack) {
    enum Known { Nothing, Recorded, HeldByTheLibrary, KeptOnThisComputer };
    const auto description = [](const std::string& name, const std::string& id) {
        Music::PlaylistDescription made;
        made.name = name;
        made.identity = Music::PlaylistIdentity("machine", id, "database");
        return made;
    };
    Music::PlaylistDescription renamed = beta->description;
    renamed.name = "Beta anew";
    // Recorded: the library knows nothing of the folder, the record names
    // an upload into it.
    const struct {
        const char* name;
        Music::PlaylistDescription description;
        bool recorded;
        bool known;
    } cases[] = {
        {"the folder's playlist, renamed here", renamed, false, true},
        {"another playlist bearing the master entry's name", description("Beta", "id-Other"), false, false},
        {"sent into it by the record", description("Renamed", "id-Sent"), true, true},
        {"in a folder read whole", description("Alpha", "id-Alpha"), false, false},
        {"new", description("Fresh", "id-Fresh"), false, false},
    };
    for (const Known known : {Nothing, Recorded, HeldByTheLibrary, KeptOnThisComputer}) {
        SCOPED_TRACE(known);
        const std::string file = testsupport::rootPath("uploads-" + std::to_string(known));
        auto record = std::make_shared<Music::UploadRecord>(file);
        auto cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        cache->setFolderNotes(std::make_shared<Music::FolderNotes>(file + ".folders"));
        if (known == HeldByTheLibrary || known == KeptOnThisComputer) {
            ASSERT_FALSE(cache->update(client).hasError());
        }
        if (known == KeptOnThisComputer) {
            record = std::make_shared<Music::UploadRecord>(file);
            cache = PersonalMusicCache::create();
            cache->setUploadRecord(record);
            cache->setFolderNotes(std::make_shared<Music::FolderNotes>(file + ".folders"));
        }
        Music::UploadRecord::Upload upload;
        upload.path = "/personal/fb/k9.sbc";
        upload.size = 5;
        upload.key = "k9";
        upload.playlistName = "Sent";
        upload.identity = Music::PlaylistIdentity("machine", "id-Sent", "database");
        if (known != Nothing)
            record->append(upload);
        watch->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(500));
        ASSERT_FALSE(cache->update(client).hasError());
        ASSERT_TRUE(cache->holdsUnreadFolders());

        for (const auto& c : cases) {
            const bool held = known == Nothing || (known == Recorded ? c.recorded : c.known);
            EXPECT_EQ(cache->mayBeInUnreadFolder(c.description), held) << c.name;
            ASSERT_TRUE(cache->unreadFolderContents());
            EXPECT_EQ(cache->unreadFolderContents()->mayHold(c.description), held) << c.name;
        }

        watch->clearFaults();
        ASSERT_FALSE(cache->update(client).hasError());
        for (const auto& c : cases)
            EXPECT_FALSE(cache->mayBeInUnreadFolder(c.description)) << c.name;
    }
}

}  // namespace
}  // namespace unreadlibrary
