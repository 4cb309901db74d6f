#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/watchlibrary/UnreadFolderTest.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/watchlibrary/LibraryReadBack.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RoomBeside.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What a reading may not take for read: an answer that contradicts another,
// or a listing that proves less than it seems to.
namespace unreadlibrary {
namespace {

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

// Gamma's folder, which the master does not name, could not be read, and
// the root's next listing leaves it out: the folder is asked after on its
// own. Its listing reads it; any failure leaves it unread, a 404 too, as it
// contradicts the listing that showed Gamma's file. Forgotten, Gamma dropped
// out of the library while the watch held it, and a run that unticked it
// ended in SUCCESS. So with a reading that stopped at its master, after the
// root's listing showed the folder: forgotten, Gamma was sent again into a
// folder of its own beside "fg".
TEST_F(UnreadFolderTest, AnUnreadFolderTheRootLeavesOutIsAskedAfter) {
    const struct {
        const char* name;
        // The file the first reading could not read.
        const char* unreadFirst;
        Answer answer;
        bool held;
        bool unread;
    } cases[] = {
        {"listed on its own", "/personal/fg/playlist.jspf", Answer::normal(), true, false},
        {"answers 404", "/personal/fg/playlist.jspf", Answer::withStatus(404), false, true},
        {"answers 403", "/personal/fg/playlist.jspf", Answer::withStatus(403), false, true},
        {"the master unread, listed on its own", "/personal/playlists.jspf", Answer::normal(), true, false},
        {"the master unread, answers 403", "/personal/playlists.jspf", Answer::withStatus(403), false, true},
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
        const bool masterUnread = std::string(c.unreadFirst) == "/personal/playlists.jspf";
        held->failRequest("GET", c.unreadFirst, Answer::withStatus(403));
        auto cache = PersonalMusicCache::create();
        ASSERT_EQ(cache->update(reader).hasError(), masterUnread);
        if (!masterUnread) {
            ASSERT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fg")});
        }

        held->clearFaults();
        held->failRequest("PROPFIND", "/personal", Answer::listingWithout("fg"), 1);
        held->failRequest("PROPFIND", "/personal/fg", c.answer, 1);
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_EQ(cache->loadedPlaylists().count(identityOf(gamma)), c.held ? 1u : 0u);
        EXPECT_EQ(cache->holdsUnreadFolders(), c.unread);
        EXPECT_EQ(held->tree("/personal/fg"), before);
    }
}

// Beta's folder, which the master names, is left out of the root's listing
// and answers 404 to its own, at a first reading that holds nothing of it.
// The master's word weighs against the two: only the playlist file's own
// 404 agrees, and Beta is gone. While the file answers, the folder is
// unread, the master keeps its entry, and its room is not known: taken for
// gone, its entry went, and its files dropped out of the reservation while
// the watch held them.
TEST_F(UnreadFolderTest, AFolderTheMasterNamesIsNotGoneOnTheRootsListingAndItsOwn404) {
    const struct {
        const char* name;
        Answer fileAnswer;
        bool unread;
    } cases[] = {
        {"the playlist file answers", Answer::normal(), true},
        {"the playlist file answers 404 too", Answer::withStatus(404), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        const Tree before = held->tree("/personal/fb");
        const std::string master = held->fileContent("/personal/playlists.jspf").value_or("");
        held->failRequest("PROPFIND", "/personal", Answer::listingWithout("fb"));
        held->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(404));
        held->failRequest("PROPFIND", "/personal/fb/playlist.jspf", c.fileAnswer);
        WebDav::Client reader(held, nullptr);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_EQ(cache->holdsUnreadFolders(), c.unread);
        EXPECT_EQ(cache->isWhole(), !c.unread);
        EXPECT_EQ(held->fileContent("/personal/playlists.jspf").value_or("") == master, c.unread);
        EXPECT_EQ(cache->roomBeside(cache->loadedPlaylists()).known, !c.unread);
        EXPECT_EQ(held->tree("/personal/fb"), before);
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
// folder unread. A 404 on the listing of a subfolder that listing showed
// leaves the folder unread too: taken for a folder gone, the subfolder went
// with the folder's delete, and its room from the count.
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
        // The folder holds a subfolder whose own listing answers 404.
        bool subfolderUnlisted = false;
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
        {"named by nothing, the file gone, a subfolder's listing answers 404", false, Seen::Never, Answer::normal(),
         true, Answer::normal(), true, Answer::normal(), true},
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
        if (c.subfolderUnlisted) {
            held->addFile("/personal/fd/sub/k9.sbc", audio("k9"));
            held->failRequest("PROPFIND", "/personal/fd/sub", Answer::withStatus(404), 1);
        }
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
        // An unread folder keeps its master entry; one read without its
        // playlist file loses it, or the master names a folder gone for ever.
        EXPECT_EQ(held->tree("/personal").at("/personal/playlists.jspf").find("fd/playlist.jspf") != std::string::npos,
                  c.named && c.unread);
        if (c.unread && !c.fileGone) {
            EXPECT_EQ(held->tree(), before);
            EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fd")});
        } else if (!c.unread) {
            EXPECT_EQ(held->exists("/personal/fd"), c.folderDelete.kind != Answer::Kind::Normal);
        }
        if (c.subfolderUnlisted) {
            EXPECT_TRUE(held->exists("/personal/fd/sub/k9.sbc"));
            EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fd")});
            EXPECT_FALSE(cache->roomBeside(cache->loadedPlaylists()).known);
        }
    }
}

}  // namespace
}  // namespace unreadlibrary
