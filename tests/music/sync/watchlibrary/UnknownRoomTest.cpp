#include "tests/music/sync/WatchLibrary.h"
#include "tests/music/sync/watchlibrary/AlphaBetaWatch.h"
#include "tests/music/sync/watchlibrary/PostedReservation.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace unreadlibrary {
namespace {

uint64_t audioOn(const InMemoryWatch& watch) {
    uint64_t bytes = 0;
    for (const auto& entry : watch.tree("/personal")) {
        if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".sbc") == 0)
            bytes += entry.second.size();
    }
    return bytes;
}

class UnknownRoomTest : public AlphaBetaWatchTest {};

// While the room of a folder is not known (no listing of it, or of a
// subfolder of it, ever came whole) the reservation as it stands holds it,
// and the files sent since it was posted come beside it: posted no lower
// than the reservation alone, a run that sends more than the watch held
// posted less than the watch holds. So does a file that a listing shows in
// a folder an earlier listing showed without it: a watch that refused its
// upload may have stored it all the same. The next post counts those files
// once.
TEST_F(UnknownRoomTest, FilesSentBesideARoomNotKnownAreCountedBesideTheReservation) {
    const auto neverListed = [](InMemoryWatch& held) {
        held.failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
    };
    const struct {
        const char* name;
        std::function<void(InMemoryWatch&)> fault;
        // Stored by the watch after the first reading while it refused the
        // upload: the library took nothing as sent.
        const char* storedRefused;
    } cases[] = {
        {"AFolderNeverListed", neverListed, nullptr},
        {"ASubfolderNeverListed",
         [](InMemoryWatch& held) {
             held.addFile("/personal/fb/sub/k9.sbc", audio("k9"));
             held.failRequest("PROPFIND", "/personal/fb/sub", Answer::withStatus(403));
         },
         nullptr},
        // Alpha's playlist file is locked: it keeps the track missing, which
        // the next listing then shows.
        {"AnUploadRefusedThatTheWatchStored",
         [&neverListed](InMemoryWatch& held) {
             neverListed(held);
             held.remove("/personal/fa/k2.sbc");
             held.failRequest("PUT", "/personal/fa/playlist.jspf", Answer::withStatus(403));
         },
         "/personal/fa/k2.sbc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = watchHolding(libraryOf({alpha, beta}));
        c.fault(*held);
        WebDav::Client reader(held, nullptr);
        librarycheck::PostedReservation reservation;
        ASSERT_TRUE(reservation.start());
        // Posted by an earlier run, when every folder was read.
        reservation.hold(audioOn(*held));

        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(reader).hasError());
        if (c.storedRefused)
            held->addFile(c.storedRefused, audio("k2"));
        const auto gamma = playlist("fg", "Gamma", {track("fg", "k5", "Five"), track("fg", "k6", "Six")});
        for (const char* key : {"k5", "k6"})
            sendFile(*held, *cache, std::string("/personal/fg/") + key + ".sbc");
        cache->setPlaylist(gamma);
        ASSERT_FALSE(cache->flush(reader).hasError());
        ASSERT_FALSE(cache->update(reader).hasError());

        const librarycheck::PostedReservation::Posted posted = reservation.post(*cache);
        EXPECT_FALSE(posted.exact);
        EXPECT_GE(posted.bytes, audioOn(*held));
        // Nothing sent since: the figure holds.
        EXPECT_EQ(reservation.post(*cache).bytes, posted.bytes);
    }
}

// The last reading listed Beta's folder with a subfolder whose own listing
// failed; a later start cannot read the folder at all. What was noted of the
// folder counts the files beside Beta's playlist, not the subfolder's: the
// room stays not known, and the reservation as it stands holds it.
TEST_F(UnknownRoomTest, ASubfolderTheLastReadingCouldNotCountLeavesItsFolderNotKnownByItsNote) {
    auto held = watchHolding(libraryOf({alpha, beta}));
    held->addFile("/personal/fb/sub/k9.sbc", audio("k9"));
    held->failRequest("PROPFIND", "/personal/fb/sub", Answer::withStatus(404));
    WebDav::Client reader(held, nullptr);
    librarycheck::PostedReservation reservation;
    ASSERT_TRUE(reservation.start());
    reservation.hold(audioOn(*held));
    const auto notes = std::make_shared<Music::FolderNotes>();
    auto earlier = PersonalMusicCache::create();
    earlier->setFolderNotes(notes);
    ASSERT_FALSE(earlier->update(reader).hasError());
    ASSERT_FALSE(reservation.post(*earlier).exact);

    held->failRequest("PROPFIND", "/personal/fb", Answer::withStatus(403));
    auto cache = PersonalMusicCache::create();
    cache->setFolderNotes(notes);
    ASSERT_FALSE(cache->update(reader).hasError());
    ASSERT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fb")});
    const librarycheck::PostedReservation::Posted posted = reservation.post(*cache);
    EXPECT_FALSE(posted.exact);
    EXPECT_EQ(posted.bytes, audioOn(*held));
}

}  // namespace
}  // namespace unreadlibrary
