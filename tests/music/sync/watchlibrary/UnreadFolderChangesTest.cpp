#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/watchlibrary/UnreadFolderTest.h"
#include "tests/peers/InMemoryWatch.h"
#include "tests/support/TestSupport.h"

#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UnreadFolders.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a run changes beside a folder it could not read: the folder keeps
// its playlist, its files and its master entry, and holds back only the
// playlists it may hold.
namespace unreadlibrary {
namespace {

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

// A root listing that leaves Beta's folder out, and 404s on that folder's
// listing and on its playlist file, make the reading take Beta for gone. The run then sets a Beta of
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
        held->failRequest("PROPFIND", "/personal/fb/playlist.jspf", Answer::withStatus(404), 1);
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

// A folder the library knows nothing of that stays unread the same way
// holds back every playlist for a few readings only, then only the
// playlists known to be in it: held back for good, a new playlist was never
// sent, and nothing said why. The count goes on across a new start, through
// the notes, and starts again when the folder fails another way. A playlist
// file answered whole in a form this version cannot read holds nothing back
// from the first reading on.
TEST_F(UnreadFolderTest, AFolderUnreadTheSameWayHoldsBackOnlyWhatIsKnownAfterAFewReadings) {
    // Of each reading, the status of Beta's listing; 0: its playlist file
    // answers whole in another form.
    const struct {
        const char* name;
        std::vector<int> statuses;
        bool startedAgain;
        // A reading of an earlier start read Beta's folder.
        bool knownBefore;
        bool freshHeld;
        bool betaHeld;
    } cases[] = {
        {"a listing forbidden at three readings", {403, 403, 403}, false, false, false, false},
        {"a listing answering 404 at three readings, across a new start", {404, 404, 404}, true, false, false, false},
        {"a listing forbidden at two readings", {403, 403}, false, false, true, true},
        {"a listing failing another way at the third", {403, 403, 404}, false, false, true, true},
        {"a listing forbidden at three readings, known before", {403, 403, 403}, false, true, false, true},
        {"a playlist file of another form", {0}, false, false, false, false},
        {"a playlist file of another form, known before", {0}, false, true, false, false},
    };
    Music::PlaylistDescription fresh;
    fresh.name = "Fresh";
    fresh.identity = Music::PlaylistIdentity("machine", "id-Fresh", "database");
    const std::string betaFile = "/personal/fb/playlist.jspf";
    const std::optional<std::string> body = watch->fileContent(betaFile);
    ASSERT_TRUE(body);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string notes = testsupport::rootPath("bound-" + std::to_string(i) + ".folders");
        const auto start = [&notes] {
            auto started = PersonalMusicCache::create();
            started->setFolderNotes(std::make_shared<Music::FolderNotes>(notes));
            return started;
        };
        auto cache = start();
        if (c.knownBefore) {
            ASSERT_FALSE(cache->update(client).hasError());
            cache = start();
        }
        for (size_t reading = 0; reading < c.statuses.size(); ++reading) {
            if (c.startedAgain && reading == 2)
                cache = start();
            if (c.statuses[reading] == 0)
                watch->addFile(betaFile, R"({"playlist": 7})");
            else
                watch->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(c.statuses[reading]));
            ASSERT_FALSE(cache->update(client).hasError());
            watch->clearFaults();
            ASSERT_TRUE(cache->holdsUnreadFolders());
        }
        EXPECT_EQ(cache->mayBeInUnreadFolder(fresh), c.freshHeld);
        ASSERT_TRUE(cache->unreadFolderContents());
        EXPECT_EQ(cache->unreadFolderContents()->mayHold(fresh), c.freshHeld);
        EXPECT_EQ(cache->mayBeInUnreadFolder(beta->description), c.betaHeld);

        watch->addFile(betaFile, *body);
        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_FALSE(cache->holdsUnreadFolders());
    }
}

// Each folder that could not be read tells why, so that the screens can say
// what holds the user back: the watch refused it (a listing or a playlist
// file answered 403, a listed folder 404), its playlist file answered whole
// in a form this version cannot read, or no answer came (a failure of the
// watch's own, a lost link). The playlist the folder is known to hold is
// placed in that folder, with that reason; one of a form this version
// cannot read holds nothing back, and its folder is still named.
TEST_F(UnreadFolderTest, AnUnreadFolderTellsWhyItCouldNotBeRead) {
    using Reason = Music::UnreadFolders::Reason;
    const std::string betaFile = "/personal/fb/playlist.jspf";
    const struct {
        const char* name;
        const char* method;
        const char* path;
        Answer answer;
        // Instead of a fault, Beta's playlist file in another form.
        bool otherForm;
        Reason reason;
    } cases[] = {
        {"a listing forbidden", "PROPFIND", "/personal/fb", Answer::withStatus(403), false, Reason::Refused},
        {"a listed folder answering 404", "PROPFIND", "/personal/fb", Answer::withStatus(404), false, Reason::Refused},
        {"a playlist file forbidden", "GET", "/personal/fb/playlist.jspf", Answer::withStatus(403), false,
         Reason::Refused},
        {"a listing failing on the watch", "PROPFIND", "/personal/fb", Answer::withStatus(500), false,
         Reason::Unreached},
        {"a listing lost on its way", "PROPFIND", "/personal/fb", Answer::lost(), false, Reason::Unreached},
        {"a playlist file of another form", "", "", Answer::normal(), true, Reason::UnreadableForm},
    };
    const std::optional<std::string> body = watch->fileContent(betaFile);
    ASSERT_TRUE(body);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(client).hasError());
        if (c.otherForm)
            watch->addFile(betaFile, R"({"playlist": 7})");
        else
            watch->failRequest(c.method, c.path, c.answer);
        cache->update(client);
        watch->clearFaults();
        watch->addFile(betaFile, *body);

        const std::shared_ptr<const Music::UnreadFolders> unread = cache->unreadFolderContents();
        ASSERT_TRUE(unread);
        const auto folders = unread->foldersWithReasons();
        ASSERT_EQ(1u, folders.size());
        EXPECT_EQ("/personal/fb", folders[0].path.str());
        EXPECT_EQ(c.reason, folders[0].reason);
        const auto at = unread->folderAt(WebDav::Path("/personal/fb"));
        ASSERT_TRUE(at);
        EXPECT_EQ(c.reason, at->reason);
        EXPECT_FALSE(unread->folderAt(WebDav::Path("/personal/fa")));
        const auto forBeta = unread->folderFor(beta->description);
        EXPECT_EQ(!c.otherForm, forBeta.has_value());
        if (forBeta) {
            EXPECT_EQ("/personal/fb", forBeta->path.str());
            EXPECT_EQ(c.reason, forBeta->reason);
        }
        EXPECT_FALSE(unread->folderFor(alpha->description));

        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_FALSE(cache->unreadFolderContents());
    }
}

}  // namespace
}  // namespace unreadlibrary
