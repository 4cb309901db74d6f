#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "tests/support/TestSupport.h"

#include "music/device/BackgroundThreads.h"
#include "webdav/Path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace synctest {
namespace {

// "Kept" is on the watch with one track; "Stopped", three more, is on its
// way. The watch has taken the whole body of one of them and holds its
// answer back, when the transfer is stopped: the whole sync, as the program
// does when its window closes, or that playlist alone, as the user does when
// unticking it. The watch carries the upload out later all the same. A body
// that went out whole and got no answer is recorded however its upload ends,
// and is not deleted by it: the next reading checks it instead of deleting
// it, so that a stopped sync does not send it again. A playlist the user
// unticked goes from the watch all the same, even when its removal is cut
// after its playlist file went, or when the held body was its first, which
// the watch stored at once, and nothing listed it yet: the record never
// brings it back, also when the program exits right after the untick.
struct Stop {
    const char* name;
    // The user unticks the playlist; else the whole sync stops.
    bool untick;
    // The track whose answer the watch holds: 1, the playlist's first; 2,
    // its second.
    size_t held;
    // The watch stores the file as soon as it has the body; else once the
    // answer is due.
    bool storedAtOnce;
    // The program exits right after the untick, which stops the whole sync.
    bool exits = false;
};

void PrintTo(const Stop& stop, std::ostream* out) {
    *out << stop.name;
}

class SyncStopTest : public SyncEndToEndTest, public testing::WithParamInterface<Stop> {
protected:
    // The watch holds the answer until the test has seen the run end, so
    // that the stop meets the upload before its answer however busy the
    // machine; the bound only ends a test that hangs.
    static constexpr std::chrono::minutes answerHeld{4};

    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tracks = makeTracks({{"A", "wav", 3}, {"B", "mp3", 3}, {"C", "m4a", 3}, {"D", "wav", 3}});
        ASSERT_EQ(tracks.size(), 4u);
        kept = playlist("Kept", {tracks[0]});
        ASSERT_EQ(sync({{}, {kept}})->status, 0);
        stopped = playlist("Stopped", {tracks[1], tracks[2], tracks[3]});
    }

    std::string audioName(size_t track) const { return tracks[track]->key() + ".sbc"; }

    // The watch's copy of the track's file, wherever it is; empty when none.
    std::string pathOnWatch(size_t track) const {
        for (const auto& entry : peers.watch.tree("/personal")) {
            if (WebDav::Path(entry.first).fileName() == audioName(track))
                return entry.first;
        }
        return std::string();
    }

    bool heldWhole(size_t track) const {
        const std::string path = pathOnWatch(track);
        return !path.empty() &&
               int64_t(peers.watch.fileContent(path)->size()) == sources.at(tracks[track]->key()).sbcSize;
    }

    std::vector<Music::LocalTrackPtr> tracks;
    std::shared_ptr<const Music::LocalPlaylist> kept;
    std::shared_ptr<const Music::LocalPlaylist> stopped;
};

TEST_P(SyncStopTest, AWholeBodyStoppedBeforeItsAnswerIsNotSentAgain) {
    const Stop& stop = GetParam();
    const std::string held = audioName(stop.held);
    if (stop.storedAtOnce)
        peers.watch.delayAnswer("PUT", "/personal/*/" + held, answerHeld);
    else
        peers.watch.delayRequest("PUT", "/personal/*/" + held, answerHeld);
    // The removal of an unticked playlist that has a playlist file on the
    // watch, from its first track on, is cut.
    const bool removalCut = stop.untick && stop.held > 1;
    if (removalCut) {
        // The removal is cut after the playlist file went: the folder keeps
        // its whole files, which only the record could make a playlist again.
        peers.watch.goAwayAt("DELETE", "/personal/*/playlist.jspf", 1);
    }
    const auto bodyArrived = [&] {
        for (const auto& request : peers.watch.requests()) {
            if (request.method == "PUT" && request.complete && WebDav::Path(request.target).fileName() == held)
                return true;
        }
        return false;
    };
    bool acted = false;
    const auto result = sync({{}, {kept, stopped}}, true, [&](const SyncService::Status& status) {
        if (acted || peers.watch.faultsWaiting() > 0 || !bodyArrived())
            return;
        acted = true;
        if (!stop.untick) {
            service->cancel();
            return;
        }
        const auto& current = status.operations.current;
        ASSERT_TRUE(current && current->playlist() == stopped);
        current->cancel();
        if (stop.exits)
            service->cancel();
        else
            // The screens' lists leave the unticked playlist out.
            EXPECT_TRUE(service->start({{}, {kept}}, false));
    });
    ASSERT_TRUE(result);
    ASSERT_TRUE(acted);
    // The run ended before the watch carried the upload out, and so before
    // any answer to it.
    ASSERT_TRUE(stop.storedAtOnce || pathOnWatch(stop.held).empty()) << "the stop came after the answer";
    peers.watch.endDelays();
    if (removalCut) {
        ASSERT_TRUE(peers.watch.goneAway());
        peers.watch.comeBack();
        EXPECT_EQ(result->status, 1);
        EXPECT_EQ(result->errorKind, 2);
    } else if (!stop.untick || stop.exits) {
        EXPECT_EQ(result->status, 2);
        EXPECT_EQ(result->errorKind, 0);
        if (!stop.exits) {
            EXPECT_EQ(audit(true), Strings());
            EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
        }
    } else {
        // The run's reading after the stop took what the watch stored off.
        EXPECT_EQ(result->status, 0);
        EXPECT_EQ(pathOnWatch(stop.held), std::string());
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
        EXPECT_EQ(reservationProblems(), Strings());
    }
    if (!stop.storedAtOnce) {
        ASSERT_TRUE(testsupport::waitFor([&] { return heldWhole(stop.held); }, std::chrono::minutes(2)));
    }
    if (removalCut) {
        // Its folder holds the two whole files without a playlist file.
        EXPECT_EQ(foldersWithoutPlaylistFile().size(), 1u);
    }

    ASSERT_NO_FATAL_FAILURE(restartProgram());
    const size_t from = peers.watch.requests().size();
    const auto next = sync(stop.untick ? SyncService::Params{{}, {kept}} : SyncService::Params{{}, {kept, stopped}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(true), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(sentAudio(from), stop.untick ? Strings() : Strings{audioName(3)});
    const auto read = refresh();
    const auto onWatch = read.find(stopped->description.identity.text);
    if (stop.untick) {
        EXPECT_EQ(read.count(stopped->description.identity.text), 0u);
        EXPECT_EQ(pathOnWatch(stop.held), std::string());
    } else {
        ASSERT_NE(onWatch, read.end());
        EXPECT_EQ(onWatch->second->tracks.size(), 3u);
    }
    EXPECT_EQ(read.count(kept->description.identity.text), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stops, SyncStopTest,
                         testing::Values(Stop{"TheSyncStops", false, 2, false},
                                         Stop{"ThePlaylistIsUnticked", true, 2, false},
                                         Stop{"ThePlaylistIsUntickedAtItsFirstTrack", true, 1, true},
                                         Stop{"ThePlaylistIsUntickedAtItsFirstTrackAndTheProgramExits", true, 1,
                                              true, true}),
                         [](const testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace synctest
