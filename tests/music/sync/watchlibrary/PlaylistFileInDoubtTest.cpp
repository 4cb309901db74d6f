#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/watchlibrary/AlphaBetaWatch.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UnreadFolders.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace unreadlibrary {
namespace {

class PlaylistFileInDoubtTest : public AlphaBetaWatchTest {};

// The user unticks Beta; the watch answers the delete of its playlist file
// with a failure and then refuses the listing that would tell whether it
// went: the file is in doubt, and Beta stays what the library holds. The
// removal tried again takes it for gone only on answers that agree: a 404
// on the folder with the file's own 404, or a listing that leaves it out
// with the file's own 404 (the watch carried out the first delete). One 404
// on the folder, while the file answers, keeps Beta and its master entry:
// taken for gone, the master was written without Beta while the watch held
// it whole. Until answers agree, the screens take Beta's folder as unread:
// shown whole, the copy the library keeps passed for one the watch holds,
// and taking the untick back only cleared the choice while the playlist
// file was gone.
TEST_F(PlaylistFileInDoubtTest, ARemovalTakesTheFileForGoneOnlyOnAnswersThatAgree) {
    const std::string file = "/personal/fb/playlist.jspf";
    const struct {
        const char* name;
        // The watch carried out the first delete all the same.
        bool carriedOut;
        // What the folder's listing, and the file's own request, answer when
        // the removal is tried again; Normal: as the watch holds them.
        Answer folder;
        Answer own;
        bool gone;
    } cases[] = {
        {"the folder answers 404 once", false, Answer::withStatus(404), Answer::normal(), false},
        {"the folder and its file answer 404", false, Answer::withStatus(404), Answer::withStatus(404), true},
        {"the first delete was carried out", true, Answer::normal(), Answer::normal(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = PersonalMusicCache::create();
        auto held = watchHolding(libraryOf({alpha, beta}));
        WebDav::Client reader(held, nullptr);
        ASSERT_FALSE(cache->update(reader).hasError());

        cache->removePlaylist(beta->remotePath);
        held->failRequest("DELETE", file, Answer::withStatus(403, c.carriedOut), 1);
        // The removal's own listing first, then the one after the delete.
        held->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403), 2);
        EXPECT_TRUE(cache->flush(reader).hasError());
        ASSERT_EQ(cache->loadedPlaylists().count(identityOf(beta)), 1u);
        ASSERT_EQ(held->exists(file), !c.carriedOut);
        const auto unread = cache->unreadFolderContents();
        ASSERT_TRUE(unread);
        EXPECT_EQ(unread->folders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fb")});
        EXPECT_TRUE(unread->mayHold(beta->description));
        // The screens say why: the removal's answers did not tell.
        const auto inDoubt = unread->folderFor(beta->description);
        ASSERT_TRUE(inDoubt);
        EXPECT_EQ(Music::UnreadFolders::Reason::RemovalInDoubt, inDoubt->reason);

        held->clearFaults();
        if (c.folder.kind != Answer::Kind::Normal)
            held->failRequest("PROPFIND", "/personal/fb", c.folder, 1);
        if (c.own.kind != Answer::Kind::Normal)
            held->failRequest("PROPFIND", file, c.own, 1);
        cache->removePlaylist(beta->remotePath);
        EXPECT_EQ(cache->flush(reader).hasError(), !c.gone);
        EXPECT_EQ(cache->loadedPlaylists().count(identityOf(beta)), c.gone ? 0u : 1u);
        EXPECT_EQ(held->tree("/personal").at("/personal/playlists.jspf").find("fb/playlist.jspf") == std::string::npos,
                  c.gone);
        if (!c.gone) {
            EXPECT_TRUE(held->exists(file));
        }
        // A removal that could not tell leaves the doubt as it was.
        EXPECT_EQ(cache->unreadFolderContents() != nullptr, !c.gone);
    }
}

// After the delete in doubt, a reading whose root listing leaves Beta's
// folder out and whose listing of the folder answers 404, while the file
// answers: Beta stays, unread.
TEST_F(PlaylistFileInDoubtTest, AReadingTakesTheFileForGoneOnlyOnAnswersThatAgree) {
    const std::string file = "/personal/fb/playlist.jspf";
    auto cache = PersonalMusicCache::create();
    ASSERT_FALSE(cache->update(client).hasError());
    cache->removePlaylist(beta->remotePath);
    watch->failRequest("DELETE", file, Answer::withStatus(403), 1);
    watch->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403), 2);
    EXPECT_TRUE(cache->flush(client).hasError());
    watch->clearFaults();
    watch->failRequest("PROPFIND", "/personal", Answer::listingWithout("fb"), 1);
    watch->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(404), 1);
    cache->update(client);
    EXPECT_EQ(cache->loadedPlaylists().count(identityOf(beta)), 1u);
    EXPECT_FALSE(cache->unreadFolders().empty());
}

// After the delete in doubt, a reading that loses the link at Alpha's
// folder never reaches Beta's: Beta's file is as much in doubt as before,
// and the screens still say why. Forgotten at the reading's start, Beta's
// folder passed for one merely not reached.
TEST_F(PlaylistFileInDoubtTest, AReadingThatStopsBeforeTheFolderKeepsTheDoubt) {
    const std::string file = "/personal/fb/playlist.jspf";
    auto cache = PersonalMusicCache::create();
    bool stop = false;
    WebDav::Client stopping(watch, [&stop] {
        return stop ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    });
    ASSERT_FALSE(cache->update(stopping).hasError());
    cache->removePlaylist(beta->remotePath);
    watch->failRequest("DELETE", file, Answer::withStatus(403), 1);
    watch->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403), 2);
    EXPECT_TRUE(cache->flush(stopping).hasError());
    watch->clearFaults();
    watch->setHook([&](const InMemoryWatch::Request& request) -> std::optional<Answer> {
        stop = stop || request.path == "/personal/fa";
        return std::nullopt;
    });
    EXPECT_TRUE(cache->update(stopping).hasError());
    EXPECT_EQ(cache->loadedPlaylists().count(identityOf(beta)), 1u);
    const auto unread = cache->unreadFolderContents();
    ASSERT_TRUE(unread);
    const auto inDoubt = unread->folderAt(WebDav::Path("/personal/fb"));
    ASSERT_TRUE(inDoubt);
    EXPECT_EQ(Music::UnreadFolders::Reason::RemovalInDoubt, inDoubt->reason);
}

// The user unticks Gamma while its first playlist file is on its way: the
// write does not come back done, the upload stopped as the body went out or
// the watch answering a failure, and the watch took the file all the same.
// The removal that follows looks for it in the folder: taken for never
// written, the file stayed on the watch, and the library (and with it the
// screens, which then drop the untick) took Gamma for gone.
TEST_F(PlaylistFileInDoubtTest, ARemovalTakesTheFileOfAWriteThatDidNotComeBackDone) {
    const auto gamma = synctest::playlist("fc", "Gamma", {synctest::track("fc", "k4", "Four")});
    const std::string file = "/personal/fc/playlist.jspf";
    const struct {
        const char* name;
        Answer answer;
        bool stopped;
        WebDav::Error error;
    } cases[] = {
        {"the upload stopped as the body went out", Answer::lost(true), true, WebDav::Error::Cancelled},
        {"the watch answered a failure", Answer::withStatus(500, true), false, WebDav::Error::ServerFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = PersonalMusicCache::create();
        auto held = watchHolding(libraryOf({alpha, beta}));
        bool stop = false;
        WebDav::Client sender(held, [&stop] {
            return stop ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
        });
        ASSERT_FALSE(cache->update(sender).hasError());
        sendFile(*held, *cache, gamma->tracks[0]->path);
        cache->setPlaylist(gamma);
        held->setHook([&](const InMemoryWatch::Request& request) -> std::optional<Answer> {
            if (request.method != "PUT" || request.path != file)
                return std::nullopt;
            stop = c.stopped;
            return c.answer;
        });
        const auto written = cache->flush(sender);
        ASSERT_TRUE(written.hasError());
        EXPECT_EQ(written.error(), c.error);
        ASSERT_TRUE(held->exists(file));

        held->setHook(nullptr);
        stop = false;
        cache->removePlaylist(WebDav::Path(gamma->remotePath));
        EXPECT_FALSE(cache->flush(sender).hasError());
        EXPECT_FALSE(held->exists("/personal/fc"));
        EXPECT_EQ(cache->loadedPlaylists().count(identityOf(gamma)), 0u);
        EXPECT_EQ(held->tree("/personal").at("/personal/playlists.jspf").find("fc/playlist.jspf"), std::string::npos);
    }
}

}  // namespace
}  // namespace unreadlibrary
