#include "tests/music/sync/WatchLibrary.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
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

// The watch holds Alpha in "fa" and Beta in "fb", both named by the master
// playlist and listed by the music root.
class UnreadFolderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.open(Transport::Plain));
        fixture.seed(alpha);
        fixture.seed(beta);
        fixture.seedIndex({alpha, beta});
    }

    void failEvery(const std::string& method, const std::string& path, int status) {
        for (int i = 0; i < 8; ++i)
            fixture.watch.failRequest(method, path, status);
    }

    std::string identityOf(const std::shared_ptr<const Music::RemotePlaylist>& list) const {
        return list->description.identity.text;
    }

    synctest::WatchFixture fixture;
    std::shared_ptr<const Music::RemotePlaylist> alpha =
        playlist("fa", "Alpha", {track("fa", "k1", "One"), track("fa", "k2", "Two")});
    std::shared_ptr<const Music::RemotePlaylist> beta = playlist("fb", "Beta", {track("fb", "k3", "Three")});
};

// An answer that contradicts the listing just read counts as unread: the
// folder keeps its master entry and the library what it held of it, nothing
// is written or deleted, and the library is not whole until a reading agrees.
TEST_F(UnreadFolderTest, AnAnswerContradictingTheListingLeavesTheFolderUnread) {
    const struct {
        const char* name;
        const char* method;
        const char* path;
        int status;
    } cases[] = {
        {"the listing of a listed folder answers 404", "PROPFIND", "/personal/fb", 404},
        {"a listed playlist file answers 404", "GET", "/personal/fb/playlist.jspf", 404},
        {"the listing of a listed folder is refused", "PROPFIND", "/personal/fb", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        synctest::WatchFixture watch;
        ASSERT_TRUE(watch.open(Transport::Plain));
        watch.seed(alpha);
        watch.seed(beta);
        watch.seedIndex({alpha, beta});
        const Tree before = watch.tree();
        auto cache = PersonalMusicCache::create();
        WebDav::Client client = watch.client();
        ASSERT_FALSE(cache->update(client).hasError());
        ASSERT_TRUE(cache->isWhole());

        for (int i = 0; i < 4; ++i)
            watch.watch.failRequest(c.method, c.path, c.status);
        // Twice: a second reading that meets the same answer keeps it too.
        for (int reading = 0; reading < 2; ++reading) {
            EXPECT_FALSE(cache->update(client).hasError());
            EXPECT_FALSE(cache->isWhole());
            EXPECT_TRUE(cache->holdsUnreadFolders());
            EXPECT_EQ(cache->loadedPlaylists().count(identityOf(beta)), 1u);
            EXPECT_FALSE(cache->flush(client).hasError());
            EXPECT_EQ(watch.tree(), before);
        }
        watch.watch.clearFaults();
        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_TRUE(cache->isWhole());
        EXPECT_EQ(watch.tree(), before);
    }
}

// A music root that answers 404 while its master playlist names playlists
// is no empty watch: the reading fails, and what the library held stays.
// Without a master playlist either, the watch holds no library.
TEST_F(UnreadFolderTest, ARootAnswering404WhileItsMasterNamesPlaylistsIsUnread) {
    const Tree before = fixture.tree();
    auto cache = PersonalMusicCache::create();
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());

    failEvery("PROPFIND", "/personal", 404);
    const size_t from = fixture.mark();
    const auto reread = cache->update(client);
    ASSERT_TRUE(reread.hasError());
    EXPECT_EQ(reread.error(), WebDav::Error::NotFound);
    EXPECT_FALSE(cache->isWhole());
    EXPECT_EQ(cache->loadedPlaylists().size(), 2u);
    EXPECT_FALSE(cache->flush(client).hasError());
    EXPECT_EQ(fixture.writes(from), Strings());

    auto fresh = PersonalMusicCache::create();
    EXPECT_TRUE(fresh->update(client).hasError());
    EXPECT_FALSE(fresh->isLoaded());
    EXPECT_EQ(fixture.tree(), before);

    fixture.watch.clearFaults();
    fixture.watch.remove("/personal");
    auto empty = PersonalMusicCache::create();
    ASSERT_FALSE(empty->update(client).hasError());
    EXPECT_TRUE(empty->isWhole());
    EXPECT_TRUE(empty->loadedPlaylists().empty());
}

// While Beta's folder cannot be read, Alpha is removed: Beta keeps what the
// library last held of it (or, in a library that never read it, what the
// screens last showed), in the playlists and in the all-tracks playlist,
// which names no file of Alpha once Alpha is gone.
TEST_F(UnreadFolderTest, AnUnreadFolderKeepsWhatItLastHeld) {
    for (const bool readBefore : {true, false}) {
        SCOPED_TRACE(readBefore ? "held by the library" : "shown by the screens");
        synctest::WatchFixture watch;
        ASSERT_TRUE(watch.open(Transport::Plain));
        watch.seed(alpha);
        watch.seed(beta);
        watch.seedIndex({alpha, beta});
        const Tree betaBefore = watch.watch.tree("/personal/fb");
        WebDav::Client client = watch.client();
        auto shown = PersonalMusicCache::create();
        ASSERT_FALSE(shown->update(client).hasError());
        auto cache = readBefore ? shown : PersonalMusicCache::create();
        if (!readBefore)
            cache->setLastShown(shown->loadedPlaylists());

        for (int i = 0; i < 4; ++i)
            watch.watch.failRequest("PROPFIND", "/personal/fb", 403);
        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fb")});
        const auto loaded = cache->loadedPlaylists();
        ASSERT_EQ(loaded.count(identityOf(beta)), 1u);
        EXPECT_EQ(loaded.at(identityOf(beta))->sizeInBytes(), int64_t(audio("k3").size()));

        cache->removePlaylist(alpha->remotePath);
        EXPECT_FALSE(cache->flush(client).hasError());
        EXPECT_FALSE(watch.watch.exists("/personal/fa"));
        EXPECT_EQ(watch.watch.tree("/personal/fb"), betaBefore);
        synctest::WatchFixture expected;
        expected.seedIndex({beta});
        for (const char* index : {"/personal/playlists.jspf", "/personal/playlist.jspf"})
            EXPECT_EQ(watch.watch.fileContent(index), expected.watch.fileContent(index)) << index;
        EXPECT_FALSE(cache->isWhole());
    }
}

// A fuller copy of Beta in another folder does not take the place of the
// unread one: what the library last held of it proves no duplicate.
TEST_F(UnreadFolderTest, AnUnreadFolderIsNeverMergedAway) {
    auto cache = PersonalMusicCache::create();
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    const Tree betaBefore = fixture.watch.tree("/personal/fb");
    fixture.seed(playlist("fc", "Beta", {track("fc", "k3", "Three"), track("fc", "k4", "Four")}));
    failEvery("PROPFIND", "/personal/fb", 403);

    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_EQ(fixture.watch.tree("/personal/fb"), betaBefore);
    EXPECT_TRUE(fixture.watch.exists("/personal/fc/playlist.jspf"));
    EXPECT_FALSE(cache->isWhole());
}

// While Beta's folder cannot be read, only a playlist it may hold waits: one
// its master entry names, or one the record says was sent into it.
TEST_F(UnreadFolderTest, OnlyThePlaylistsAnUnreadFolderMayHoldAreHeldBack) {
    auto record = std::make_shared<Music::UploadRecord>(testsupport::rootPath("uploads"));
    Music::UploadRecord::Upload upload;
    upload.path = "/personal/fb/k9.sbc";
    upload.size = 5;
    upload.key = "k9";
    upload.playlistName = "Sent";
    upload.identity = Music::PlaylistIdentity("machine", "id-Sent", "database");
    record->append(upload);
    auto cache = PersonalMusicCache::create();
    cache->setUploadRecord(record);
    failEvery("PROPFIND", "/personal/fb", 500);
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());

    const auto description = [](const std::string& name, const std::string& id) {
        Music::PlaylistDescription made;
        made.name = name;
        made.identity = Music::PlaylistIdentity("machine", id, "database");
        return made;
    };
    const struct {
        const char* name;
        Music::PlaylistDescription description;
        bool mayBeThere;
    } cases[] = {
        {"named by the unread folder's master entry", description("Beta", "id-Other"), true},
        {"sent into it by the record", description("Renamed", "id-Sent"), true},
        {"in a folder read whole", description("Alpha", "id-Alpha"), false},
        {"new", description("Fresh", "id-Fresh"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache->mayBeInUnreadFolder(c.description), c.mayBeThere) << c.name;

    fixture.watch.clearFaults();
    ASSERT_FALSE(cache->update(client).hasError());
    for (const auto& c : cases)
        EXPECT_FALSE(cache->mayBeInUnreadFolder(c.description)) << c.name;
}

}  // namespace
