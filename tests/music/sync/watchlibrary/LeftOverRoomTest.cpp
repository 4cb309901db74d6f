#include "tests/music/sync/watchlibrary/AlphaBetaWatch.h"

#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RoomBeside.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unreadlibrary {
namespace {

class LeftOverRoomTest : public AlphaBetaWatchTest {};

// The room the library posts, its playlists and the room beside them,
// against the audio the watch holds.
void expectRoomOfTheWatch(PersonalMusicCache& library, const InMemoryWatch& watch) {
    const auto playlists = library.loadedPlaylists();
    const Music::RoomBeside beside = library.roomBeside(playlists);
    ASSERT_TRUE(beside.known);
    uint64_t playlistBytes = 0;
    for (const auto& entry : playlists)
        playlistBytes += uint64_t(entry.second->sizeInBytes());
    const uint64_t bytes = beside.withPlaylists(playlistBytes);
    uint64_t held = 0;
    for (const auto& entry : watch.tree("/personal")) {
        if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".sbc") == 0)
            held += entry.second.size();
    }
    EXPECT_EQ(bytes, held);
}

// Beta's file lists only a track the watch lacks, so the reading removes
// Beta; the watch refuses the playlist file's delete and then the listing
// that would tell whether it went. The folder is unread, counted by the
// listing the reading took, which shows the file no playlist lists: the
// same file is counted once, not again as left by the removal.
TEST_F(LeftOverRoomTest, AFileTheRemovalLeftIsCountedOnce) {
    auto held = watchHolding(libraryOf({alpha, beta}));
    held->remove("/personal/fb/k3.sbc");
    held->addFile("/personal/fb/extra.sbc", audio("k9"));
    held->failRequest("DELETE", "/personal/fb/playlist.jspf", Answer::withStatus(403));
    held->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(409), 2);
    WebDav::Client reader(held, nullptr);
    auto cache = PersonalMusicCache::create();
    cache->setFolderNotes(std::make_shared<Music::FolderNotes>());
    ASSERT_FALSE(cache->update(reader).hasError());
    EXPECT_TRUE(held->exists("/personal/fb/playlist.jspf"));
    EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fb")});
    expectRoomOfTheWatch(*cache, *held);
}

// A folder without a playlist file goes whole with the reading: its files
// first, each delete answered with success, then the folder, whose delete
// answers against the listing just read (404 at once, or 500 after it was
// carried out and 404 to the retry), and the listing that would settle that
// answer fails. The folder is left unread, as the listing may have left out
// a playlist file, but the files the watch deleted are no room it still
// takes, after the reading and after a start of the program that cannot
// list the folder.
TEST_F(LeftOverRoomTest, FilesTheReadingDeletedLeaveTheRoomOfAnUnreadFolder) {
    const struct {
        const char* name;
        Answer folderDelete;
        int occurrence;
        bool folderStays;
    } cases[] = {
        {"the folder's delete answered 404", Answer::withStatus(404), 0, true},
        {"the folder's delete carried out but answered 500", Answer::withStatus(500, true), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        held->addFolder("/personal/fc");
        held->addFile("/personal/fc/k9.sbc", audio("k9"));
        held->failRequest("DELETE", "/personal/fc", c.folderDelete, c.occurrence);
        held->failRequest("PROPFIND", "/personal/fc", Answer::withStatus(403), 2);
        WebDav::Client reader(held, nullptr);
        const auto notes = std::make_shared<Music::FolderNotes>();
        auto cache = PersonalMusicCache::create();
        cache->setFolderNotes(notes);
        ASSERT_FALSE(cache->update(reader).hasError());
        EXPECT_FALSE(held->exists("/personal/fc/k9.sbc"));
        EXPECT_EQ(held->exists("/personal/fc"), c.folderStays);
        EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fc")});
        expectRoomOfTheWatch(*cache, *held);

        held->clearFaults();
        held->failRequest("PROPFIND", "/personal/fc", Answer::withStatus(403));
        auto started = PersonalMusicCache::create();
        started->setFolderNotes(notes);
        ASSERT_FALSE(started->update(reader).hasError());
        expectRoomOfTheWatch(*started, *held);
    }
}

// A folder without a playlist file holds a file whose delete the watch
// refuses. A later reading that cannot list the folder, of the same run or
// after a start of the program, still counts the file the last reading left
// there: forgotten, the room was not known, and the reservation as it stood
// was kept, which need not count it.
TEST_F(LeftOverRoomTest, AFileLeftInAFolderWithoutAPlaylistStaysCountedWhenTheFolderCannotBeListed) {
    auto held = watchHolding(libraryOf({alpha, beta}));
    held->addFolder("/personal/fc");
    held->addFile("/personal/fc/k9.sbc", audio("k9"));
    held->failRequest("DELETE", "/personal/fc/k9.sbc", Answer::withStatus(403));
    WebDav::Client reader(held, nullptr);
    const auto notes = std::make_shared<Music::FolderNotes>();
    auto cache = PersonalMusicCache::create();
    cache->setFolderNotes(notes);
    ASSERT_FALSE(cache->update(reader).hasError());
    ASSERT_TRUE(held->exists("/personal/fc/k9.sbc"));
    expectRoomOfTheWatch(*cache, *held);

    held->failRequest("PROPFIND", "/personal/fc", Answer::withStatus(403));
    auto started = PersonalMusicCache::create();
    started->setFolderNotes(notes);
    for (PersonalMusicCache* reading : {cache.get(), started.get()}) {
        ASSERT_FALSE(reading->update(reader).hasError());
        EXPECT_EQ(reading->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fc")});
        expectRoomOfTheWatch(*reading, *held);
    }
}

// The user unticks Beta; the watch refuses the delete of Three's file, which
// keeps Beta's playlist file, the playlist counting Three. A reading whose
// root listing then leaves the folder out is one answer against what the
// library's own removal saw: the folder is asked after, and Three stays
// counted until a listing shows it gone. Forgotten, the reservation fell
// below what the watch held.
TEST_F(LeftOverRoomTest, FilesARemovalLeftStayCountedWhenTheRootLeavesTheirFolderOut) {
    const std::string three = "/personal/fb/k3.sbc";
    auto cache = PersonalMusicCache::create();
    ASSERT_FALSE(cache->update(client).hasError());
    cache->removePlaylist(beta->remotePath);
    watch->failRequest("DELETE", three, Answer::withStatus(403));
    cache->flush(client);
    ASSERT_TRUE(watch->exists("/personal/fb/playlist.jspf"));
    ASSERT_TRUE(watch->exists(three));
    expectRoomOfTheWatch(*cache, *watch);

    watch->clearFaults();
    watch->failRequest("DELETE", three, Answer::withStatus(403));
    watch->failRequest("PROPFIND", "/personal", Answer::listingWithout("fb"), 1);
    cache->update(client);
    EXPECT_TRUE(watch->exists(three));
    expectRoomOfTheWatch(*cache, *watch);
}

}  // namespace
}  // namespace unreadlibrary
