#include "tests/music/sync/watchlibrary/AlphaBetaWatch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace unreadlibrary {
namespace {

class RemovalGuardTest : public AlphaBetaWatchTest {};

// Removals that would leave the watch without any playlist hold back every
// one the user did not untick: nothing of it is deleted, the master keeps
// naming it, and the library is not whole, so that the run does not pass for
// a success. An untick of every playlist is an untick of each, and goes; so
// do removals that leave a playlist on the watch.
TEST_F(RemovalGuardTest, RemovalsOfEveryPlaylistGoOnlyWhereTheUserUntickedEach) {
    const struct {
        const char* name;
        bool removeAlpha;
        std::set<std::string> unticked;  // "a", "b"
        bool alphaStays;
        bool betaStays;
    } cases[] = {
        {"every playlist, none unticked", true, {}, true, true},
        {"every playlist, each unticked", true, {"a", "b"}, false, false},
        {"every playlist, only Beta unticked", true, {"b"}, true, false},
        {"Beta alone, not unticked", false, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch = watchHolding(libraryOf({alpha, beta}));
        WebDav::Client reader(watch, nullptr);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        std::set<std::string> unticked;
        if (c.unticked.count("a"))
            unticked.insert(identityOf(alpha));
        if (c.unticked.count("b"))
            unticked.insert(identityOf(beta));
        cache->setChosenRemovals(unticked);
        if (c.removeAlpha)
            cache->removePlaylist(alpha->remotePath);
        cache->removePlaylist(beta->remotePath);

        const bool heldBack = c.alphaStays && c.removeAlpha;
        EXPECT_EQ(cache->flush(reader).hasError(), heldBack);
        EXPECT_EQ(cache->isWhole(), !heldBack);
        EXPECT_EQ(watch->exists("/personal/fa/playlist.jspf"), c.alphaStays);
        EXPECT_EQ(watch->exists("/personal/fb/k3.sbc"), c.betaStays);
        EXPECT_EQ(cache->loadedPlaylists().count(identityOf(alpha)), c.alphaStays ? 1u : 0u);
        const std::string master = watch->tree("/personal").at("/personal/playlists.jspf");
        EXPECT_EQ(master.find("fa/playlist.jspf") != std::string::npos, c.alphaStays);
        EXPECT_EQ(master.find("fb/playlist.jspf") != std::string::npos, c.betaStays);
    }
}

}  // namespace
}  // namespace unreadlibrary
