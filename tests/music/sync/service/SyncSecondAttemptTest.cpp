#include "tests/music/sync/service/SyncEndToEndFixture.h"
#include "tests/music/sync/watchlibrary/LibraryAudit.h"

#include "webdav/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace synctest {
namespace {

using testpeers::InMemoryWatch;

// Whether the user added a track to the playlist before the lists are
// handed over once more.
struct SecondAttempt {
    const char* name;
    bool trackAdded;
};

void PrintTo(const SecondAttempt& row, std::ostream* out) {
    *out << row.name;
}

// A new playlist of eleven tracks, on a watch that stores every write of its
// playlist file after the first whole but answers it 500, and serves the
// file cut short. The run ends short with the folder unread, and the lists
// are handed over once more, as the screens hand them after such a run, the
// watch as it was. The folder's listing shows the eleven files at the
// lengths the record says the watch took: the second attempt sends none of
// them again, the all-tracks playlist keeps listing them, the reservation
// counts them once, and a playlist file it could not write does not pass
// for done. The next run on a healthy watch finds the playlist whole.
class SyncSecondAttemptTest : public SyncEndToEndTest, public testing::WithParamInterface<SecondAttempt> {
protected:
    bool onMemoryWatch() const override { return true; }

    void failThePlaylistFile() {
        // The first write comes with the first track; a run's writes are
        // far fewer than these.
        for (int occurrence = 2; occurrence < 40; ++occurrence)
            watch.answer("PUT", "/personal/*/playlist.jspf", InMemoryWatch::Answer::withStatus(500, true),
                         occurrence);
        watch.answer("GET", "/personal/*/playlist.jspf", InMemoryWatch::Answer::truncatedBody());
    }

    // What the library audit finds of the requests since the mark, on the
    // watch as it was then.
    std::vector<std::string> libraryProblems(const Tree& before, size_t from) const {
        librarycheck::PhaseRecord phase;
        phase.before = before;
        phase.after = watch.tree();
        phase.requests = watch.requestsSince(from);
        std::vector<librarycheck::Violation> found;
        librarycheck::checkRequestsInRoot(phase, found);
        librarycheck::checkFolderDeletes(phase, false, found);
        librarycheck::checkMasterWrites(phase, found);
        librarycheck::checkNothingSentTwice(phase, {}, {}, found);
        std::vector<std::string> problems;
        for (const librarycheck::Violation& violation : found)
            problems.push_back(violation.invariant + ": " + violation.detail);
        return problems;
    }

    // The audio files the watch's all-tracks playlist lists.
    size_t allTracksListed() const { return librarycheck::LibraryView::of(watch.tree()).allTracks.size(); }

    // The error the playlist's last operation finished with; -1 for none.
    int lastOperationError() {
        const auto finished = finishedOperations();
        if (finished.empty())
            return -2;
        return finished.back()->status().error.value_or(-1);
    }
};

TEST_P(SyncSecondAttemptTest, SendsNothingTheFolderHoldsWholeAndKeepsTheChoice) {
    const SecondAttempt& row = GetParam();
    std::vector<TrackSpec> specs;
    for (char title = 'A'; title <= 'L'; ++title)
        specs.push_back({std::string(1, title), "wav", 1});
    const auto tracks = makeTracks(specs);
    ASSERT_EQ(tracks.size(), 12u);
    const std::vector<Music::LocalTrackPtr> eleven(tracks.begin(), tracks.begin() + 11);
    const auto first = playlist("Eleven", eleven);
    failThePlaylistFile();

    const auto faulted = sync({{}, {first}});
    ASSERT_TRUE(faulted);
    ASSERT_EQ(faulted->unreadFolders.size(), 1u);
    EXPECT_TRUE(faulted->leftPlaylistsShort());
    EXPECT_NE(lastOperationError(), -1);
    EXPECT_EQ(allTracksListed(), 11u);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());

    const auto again = row.trackAdded ? playlist("Eleven", tracks) : first;
    const Tree before = watch.tree();
    const size_t from = watch.requestCount();
    const auto second = sync({{}, {again}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->unreadFolders, faulted->unreadFolders);
    EXPECT_EQ(sentAudio(from), row.trackAdded ? Strings{tracks[11]->key() + ".sbc"} : Strings());
    EXPECT_EQ(libraryProblems(before, from), Strings());
    EXPECT_EQ(allTracksListed(), 11u);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    if (row.trackAdded) {
        // The playlist file that lists the new track is not written: the
        // upload is not done, and the screens keep the choice.
        EXPECT_NE(lastOperationError(), -1);
    }

    watch.clearFaults();
    const Tree unfaulted = watch.tree();
    const size_t healthyFrom = watch.requestCount();
    const auto healthy = sync({{}, {again}});
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 0);
    EXPECT_EQ(sentAudio(healthyFrom), Strings());
    EXPECT_EQ(libraryProblems(unfaulted, healthyFrom), Strings());
    EXPECT_EQ(allTracksListed(), row.trackAdded ? 12u : 11u);
    EXPECT_EQ(audit(true), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    const auto done = refresh();
    const auto synced = done.find(again->description.identity.text);
    ASSERT_NE(synced, done.end());
    EXPECT_EQ(synced->second->tracks.size(), row.trackAdded ? 12u : 11u);
}

INSTANTIATE_TEST_SUITE_P(Attempts, SyncSecondAttemptTest,
                         testing::Values(SecondAttempt{"TheSameLists", false}, SecondAttempt{"ATrackAdded", true}),
                         [](const testing::TestParamInfo<SecondAttempt>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace synctest
