/*
 * Runs one library through three syncs on the same stack and checks the watch after each. The
 * first sync uploads three playlists, two of which also hold a track that cannot be read. The
 * second repeats the same request and must write nothing, and the third removes one playlist while
 * keeping the other two. The order matters, since each sync starts from what the one before left
 * on the watch.
 */
#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include "music/sync/tracker/StorageInfo.h"
#include "webdav/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace synctest {
namespace {

TEST_F(SyncEndToEndTest, LibraryReachesTheWatchFileByFile) {
    const Strings formats = {"mp3", "m4a", "wav"};
    std::vector<TrackSpec> specs;
    for (int list = 0; list < 3; ++list) {
        // The sum shifts the format order by one per list: list 1, track 2 is "T12" with index 3 %
        // 3 = 0, an mp3.
        for (int i = 0; i < 4; ++i)
            specs.push_back({"T" + std::to_string(list) + std::to_string(i), formats[size_t(list + i) % formats.size()]});
    }
    const std::vector<Music::LocalTrackPtr> made = makeTracks(specs);
    ASSERT_EQ(made.size(), 12u);
    std::vector<std::shared_ptr<const Music::LocalPlaylist>> lists;
    for (int list = 0; list < 3; ++list) {
        // List 1 takes tracks 4 to 7; the size check above keeps these ranges inside the vector.
        std::vector<Music::LocalTrackPtr> members(made.begin() + 4 * list, made.begin() + 4 * list + 4);
        if (list == 0)
            members.push_back(localTrack(audiofixtures::junk("broken.mp3", 4096), "Broken", 20, 0));
        if (list == 1)
            members.push_back(localTrack(testsupport::rootPath("nowhere/gone.mp3"), "Gone", 20, 0));
        lists.push_back(playlist("List" + std::to_string(list), members));
    }
    // The junk and the missing file have no PCM, so they must not join the sources the audit
    // compares with.
    ASSERT_EQ(sources.size(), 12u);

    const auto first = sync({{}, {lists[0], lists[1], lists[2]}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 0);
    EXPECT_EQ(first->stage, 1);
    EXPECT_TRUE(sawEstimate);
    EXPECT_EQ(audit(true), Strings());
    // The web API lists the music feature's room once, under the service id
    // the sync reserves it with, holding the three playlists.
    ASSERT_TRUE(first->storageInfo);
    EXPECT_EQ(first->storageInfo->services.size(), 1u);
    const auto reserved = Music::findReservedItem(first->storageInfo);
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->info.numEntities, 3);
    const auto read = refresh();
    ASSERT_EQ(read.size(), 3u);
    // Lists 0 and 1 were given five tracks; the unreadable fifth is left out, and the loop below
    // expects no error for it.
    for (const auto& entry : read)
        EXPECT_EQ(entry.second->tracks.size(), 4u) << entry.second->description.name;
    for (const OperationPtr& operation : finishedOperations())
        EXPECT_EQ(operation->status().error, std::nullopt) << operation->identifier();

    // In sync: nothing is written again.
    const size_t from = peers.watch.requests().size();
    const auto second = sync({{}, {lists[0], lists[1], lists[2]}});
    EXPECT_EQ(second->status, 0);
    // Starting at the mark leaves out the first sync's uploads, which would fail this check.
    for (size_t i = from; i < peers.watch.requests().size(); ++i) {
        const std::string method = peers.watch.requests()[i].method;
        EXPECT_TRUE(method != "PUT" && method != "DELETE") << method << " " << peers.watch.requests()[i].target;
    }

    // Deselected: its folder and its master entry go.
    const std::string folder = WebDav::Path(read.at(lists[1]->description.identity.text)->remotePath).parent().str();
    // The first list names playlists to take off, as read from the watch, and the second those to
    // keep.
    const auto third = sync({{read.at(lists[1]->description.identity.text)}, {lists[0], lists[2]}});
    EXPECT_EQ(third->status, 0);
    EXPECT_FALSE(peers.watch.exists(folder));
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(refresh().size(), 2u);
}

}  // namespace
}  // namespace synctest
