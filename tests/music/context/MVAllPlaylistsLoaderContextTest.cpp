/*
 * Checks that a loader made on a music context shows a playlist created through that context's
 * managers and a choice made in its selection. The steps depend on their order: the playlist must
 * reach the local list and be ticked before the load starts, and the view is read once the loader
 * is idle.
 */
#include "music/context/MVAllPlaylistsLoader.h"
#include "music/context/MVMusicContext.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/device/BackgroundThreads.h"
#include "music/library/MVInternalPlaylistsManager.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

class LoaderContextTest : public sitetest::WebApiTest {};

// The loader made on the music context reads the local playlists and the
// user's choices from the context's managers.
TEST_F(LoaderContextTest, LoadsTheContextsPlaylistsAndSelection) {
    {
        MVMusicContext context(0);
        const auto local = context.localPlaylistsManager();
        const auto own = local->internalPlaylistsManager()->createPlaylist("Mine");
        ASSERT_TRUE(own);
        const std::string identity = own->description.identity.text;
        // The new playlist may reach the list later, and a load before that could miss it.
        ASSERT_TRUE(testsupport::waitFor([&] { return local->playlists().count(identity) != 0; }));
        context.playlistsSelection()->select(identity, MVPlaylistSelectionSourceUser);

        const auto loader = MVAllPlaylistsLoader::create(&context);
        loader->load();
        ASSERT_TRUE(testsupport::waitFor([&] { return !loader->isLoading(); }));
        const auto view = loader->result();
        ASSERT_TRUE(view);
        EXPECT_EQ(&context, view->context());
        ASSERT_TRUE(view->playlistForIdentity(identity));
        EXPECT_EQ("Mine", view->playlistForIdentity(identity)->name());
        // Nothing here puts the playlist on a watch, so the tick is what lists it.
        const auto listed = view->listedIdentities();
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), identity));
        EXPECT_FALSE(view->storageInfo());

        EXPECT_TRUE(MVAllPlaylistsLoader::create(nullptr) != nullptr);
    }
    // The context is gone by now, and its background work gets up to 60 seconds to end before the
    // fixture is torn down.
    EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
}

}  // namespace
