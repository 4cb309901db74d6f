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

class UnreadFolderRoomTest : public AlphaBetaWatchTest {};

// The room the library posts, its playlists and the room beside them,
// against the audio the watch holds.
void expectRoomOfTheWatch(PersonalMusicCache& library, const InMemoryWatch& watch) {
    const auto playlists = library.loadedPlaylists();
    const Music::RoomBeside beside = library.roomBeside(playlists);
    ASSERT_TRUE(beside.known);
    uint64_t bytes = beside.bytes;
    for (const auto& entry : playlists)
        bytes += uint64_t(entry.second->sizeInBytes());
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
TEST_F(UnreadFolderRoomTest, AFileTheRemovalLeftIsCountedOnce) {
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

}  // namespace
}  // namespace unreadlibrary
