// The user's ticks and unticks through the program's music context against
// the stand-in watch and web API, with exits at instants the watch's
// requests define, cut settings writes and faults of the watch; see
// ChoiceCheck.h. MOVARO_CHOICE_SEED and MOVARO_CHOICE_CASES set the random
// cases of a long run.
#include "tests/music/context/ChoiceCheck.h"

#include "music/context/MVPlaylistSyncStatus.h"
#include "music/context/MVPlaylistsSelection.h"
#include "tests/support/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace choicecheck {
namespace {

uint64_t fromEnvironment(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

std::vector<uint64_t> randomSeeds() {
    const uint64_t first = fromEnvironment("MOVARO_CHOICE_SEED", 1);
    const uint64_t cases = fromEnvironment("MOVARO_CHOICE_CASES", 8);
    std::vector<uint64_t> seeds;
    for (uint64_t seed = first; seed < first + cases; ++seed)
        seeds.push_back(seed);
    return seeds;
}

class ChoiceCheckTest : public ChoiceCheck {
protected:
    void expectNoNewFault() {
        EXPECT_FALSE(hasNewFault()) << report();
        if (!hasNewFault() && (!found_.empty() || std::getenv("MOVARO_CHOICE_TRACE")))
            std::printf("known faults found:\n%s", report().c_str());
    }
};

class RandomChoiceTest : public ChoiceCheckTest, public testing::WithParamInterface<uint64_t> {};

TEST_P(RandomChoiceTest, KeepsEveryPromise) {
    ASSERT_NO_FATAL_FAILURE(randomCase(GetParam()));
    expectNoNewFault();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomChoiceTest, testing::ValuesIn(randomSeeds()));

// Seeds of long runs that found a fault since fixed: 80044 stops a new
// upload and exits during its clean-up, whose removal ended though the
// watch still held the playlist at the restart. 70033 runs out of room
// after a reading whose delete of an emptied folder answered 404: the
// folder was left unread, and the files it had deleted stayed reserved.
// 400138 runs out of room at a new playlist's file, which the reading back
// then writes before the watch refuses its master playlist: the rows showed
// the playlist off the watch until the next start. 500028 takes back an
// untick whose removal a failed run carried out, while a folder left
// unread kept the untick: the click only cleared the choice, and nothing
// sent the playlist again. 21000272 takes back an untick whose removal a
// failed run began (the playlist file went, its tracks stayed), while the
// next reading could not read the folder and showed the copy as it knew it:
// the click cleared the choice, the run after it deleted what was left, and
// ended SUCCESS without the playlist. 32000016 and 33000228 untick a
// playlist whose removal deletes a track the watch takes while the answer
// is cut off; the retry meets the 404 of that delete, and the folder's
// listing after it is refused: the room stays reserved in doubt. 35000318
// runs out of room after a new playlist's tracks went whole and the watch
// refused its file; the failure resets the tick, and the reading at the
// next start writes the file from the tracks sent: the playlist the user
// ticked and never unticked is on the watch, and the runs after keep it.
// 37000375 stops an upload that has written a playlist file listing fewer
// tracks than the playlist, and a run after the restart loses the watch:
// away from it, the untick's row shows that short copy as changed.
// 38000127 unticks a playlist whose removal's delete of the playlist file
// the watch carries out with the answer cut off, and refuses the listing
// after it: taking the untick back only cleared the choice, the row showed
// the copy the library kept as synced, and nothing sent the playlist again.
// 41000392 has another computer take one of its copies off and put another
// on: the check named the new copy's folder after one still there.
INSTANTIATE_TEST_SUITE_P(FoundSeeds, RandomChoiceTest,
                         testing::Values(80044, 70033, 400138, 500028, 21000272, 32000016, 33000228, 35000318,
                                         37000375, 38000127, 41000392));

// Seeds that reach a rule no seed above reaches: 14 ends the program at a
// removal's end while the other computer sends the copy the user unticked
// again, into a folder of its own; an untick that took any copy would
// delete it at the next start.
INSTANTIATE_TEST_SUITE_P(ReachingSeeds, RandomChoiceTest, testing::Values(14));

// The cases found from outside, each a fixed case of its own.
struct Scenario {
    const char* name;
    std::set<std::string> onTheWatch;
    std::function<void(ChoiceCheck&)> play;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class ScenarioChoiceTest : public ChoiceCheckTest, public testing::WithParamInterface<Scenario> {
public:
    // The access the scenarios' steps need.
    void untick(const std::string& name) { ASSERT_TRUE(clickRow(name)); }
    void tick(const std::string& name) { ASSERT_TRUE(clickRow(name)); }
    // Takes an untick back; the row shows it still to do.
    void keep(const std::string& name) {
        ASSERT_EQ(MVPlaylistSyncStatusQueuedForRemoval, rowStatus(identityOf(name)));
        ASSERT_TRUE(clickRow(name));
    }
    testpeers::StandInWatch& watch() { return watch_; }
    RunEnd runChecked(const AtFreeze& atFreeze = nullptr, bool faulted = false) {
        return checkedRun(atFreeze, faulted);
    }
    void exitAtOnce() { exitNow(); }
    bool stopUpload() { return cancelUpload(); }
    void holdAgainAfter(int count) { queueAnswers(std::vector<int>(size_t(count), 0), true); }
    void holdAt(const std::string& method, const std::string& path) { freezeAt(method, path); }
    void answerNext(const std::vector<int>& answers) { queueAnswers(answers, false); }
    void putOtherComputersCopy(const std::string& name) { addOtherComputersCopy(name); }
    void takeOffOtherComputersCopy() { dropOtherComputersPlaylist(0); }
    // Unticks the playlist; the watch carries out the delete of its file but
    // loses the answer, refuses the delete tried again, answers 404 to the
    // folder's listing after it (the folder and its tracks are still there)
    // and refuses the music root's listings. The faults are cleared after
    // the run.
    void untickWithARemovalNoReadingConfirms(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(untick(name));
        answerNext({0, 0, 0, 0, 0, 0, -1, 403, 404, 503, 403});
        runChecked(nullptr, true);
        watch().clearFaults();
    }
    // A playlist folder whose playlist file went, and a track it still holds,
    // as a removal cut short leaves it.
    void leaveFolderWithoutItsPlaylistFile(const std::string& folder) {
        watch_.addFolder(folder);
        watch_.addFile(folder + "/0A0B0C0D0E0F10111213141516171819.sbc", std::string(3000, 'a'));
        trace_.push_back("a removal cut short left " + folder + " with a track");
    }
    // The user puts Alpha's tracks the other way round on this computer.
    void reverseAlpha() {
        libraryfixtures::writeM3U(musicFolder_ + "/Alpha.m3u",
                                  {{"1,Tone - 1", trackFile(1)}, {"1,Tone - 0", trackFile(0)}});
        model_.tracks[identityOf("Alpha")] = {trackFile(1), trackFile(0)};
        trace_.push_back("Alpha's tracks the other way round on this computer");
        ASSERT_NO_FATAL_FAILURE(connect());
        checkRestart("after reading the music folder again");
    }
    void addTrackToAlpha() {
        libraryfixtures::writeM3U(musicFolder_ + "/Alpha.m3u",
                                  {{"1,Tone - 0", "t0.mp3"}, {"1,Tone - 1", "t1.mp3"}, {"1,Tone - 2", "t2.mp3"}});
        trace_.push_back("add a track to Alpha");
        ASSERT_NO_FATAL_FAILURE(connect());
    }
    // Ticks the row again as its click does, and ends the program at the
    // cut of the tick's settings write.
    void tickAgainThenExit(const std::string& name, CutWrite cut) {
        const std::string before = storedChoice();
        const ChoiceModel beforeClick = model_;
        keepSettingsBeforeWrite();
        context_->playlistsSelection()->select(identityOf(name), MVPlaylistSelectionSourceUser);
        model_.tick(identityOf(name));
        trace_.push_back("tick " + name + " again");
        ASSERT_NO_FATAL_FAILURE(exitAgainstTheWrite(cut, storedChoice().size() / 2, beforeClick, before));
    }
};

TEST_P(ScenarioChoiceTest, KeepsEveryPromise) {
    ASSERT_NO_FATAL_FAILURE(startWith(GetParam().onTheWatch));
    ASSERT_NO_FATAL_FAILURE(GetParam().play(*this));
    ASSERT_NO_FATAL_FAILURE(checkHealthyEnd());
    expectNoNewFault();
}

ScenarioChoiceTest& scenario(ChoiceCheck& check) {
    return static_cast<ScenarioChoiceTest&>(check);
}

// Stops the upload once the watch took a track whole, and exits at once or
// after more requests, within the stopped upload's clean-up.
std::function<void(ChoiceCheck&)> stopThenExitAfter(int requests) {
    return [requests](ChoiceCheck& check) {
        ScenarioChoiceTest& test = scenario(check);
        ASSERT_NO_FATAL_FAILURE(test.tick("Alpha"));
        test.holdAt("PUT", "/personal/*/*.sbc");
        bool stopped = false;
        test.runChecked([&test, &stopped, requests] {
            if (!stopped) {
                stopped = true;
                ASSERT_TRUE(test.stopUpload());
                if (requests > 0) {
                    test.holdAgainAfter(requests - 1);
                    return;
                }
            }
            test.exitAtOnce();
        });
    };
}

// Stops the upload once the watch took its second track whole; the
// program goes on.
void stopAtTheSecondTrack(ChoiceCheck& check) {
    ScenarioChoiceTest& test = scenario(check);
    ASSERT_NO_FATAL_FAILURE(test.tick("Alpha"));
    test.watch().delayAnswer("PUT", "/personal/*/*.sbc", std::chrono::milliseconds(0));
    test.holdAt("PUT", "/personal/*/*.sbc");
    test.runChecked([&test] { ASSERT_TRUE(test.stopUpload()); });
}

// The same for an update of a playlist the watch holds: the user added a
// track on this computer.
// With exitAfter, the program ends that many requests after the stop.
std::function<void(ChoiceCheck&)> stopAnUpdate(int exitAfter) {
    return [exitAfter](ChoiceCheck& check) {
        ScenarioChoiceTest& test = scenario(check);
        ASSERT_NO_FATAL_FAILURE(test.addTrackToAlpha());
        test.holdAt("PUT", "/personal/*/*.sbc");
        bool stopped = false;
        test.runChecked([&test, &stopped, exitAfter] {
            if (stopped) {
                test.exitAtOnce();
                return;
            }
            stopped = true;
            ASSERT_TRUE(test.stopUpload());
            if (exitAfter >= 0)
                test.holdAgainAfter(exitAfter);
        });
    };
}

std::function<void(ChoiceCheck&)> tickAfterAnUntick(CutWrite cut) {
    return [cut](ChoiceCheck& check) {
        ScenarioChoiceTest& test = scenario(check);
        ASSERT_NO_FATAL_FAILURE(test.untick("Alpha"));
        ASSERT_NO_FATAL_FAILURE(test.tickAgainThenExit("Alpha", cut));
    };
}

const Scenario kScenarios[] = {
    {"UntickDuringAnUpdate", {"Alpha"}, stopAnUpdate(-1)},
    {"UntickDuringAnUpdateThenExitAtTheNextRequest", {"Alpha"}, stopAnUpdate(0)},
    {"UntickDuringAnUpdateThenExitTwoRequestsLater", {"Alpha"}, stopAnUpdate(2)},
    {"UntickDuringAnUpload", {}, stopAtTheSecondTrack},
    {"UntickDuringAnUploadThenExitAtOnce", {}, stopThenExitAfter(0)},
    {"UntickDuringAnUploadThenExitAtTheCleanUpsFirstRequest", {}, stopThenExitAfter(1)},
    {"UntickDuringAnUploadThenExitAtTheCleanUpsThirdRequest", {}, stopThenExitAfter(3)},
    // The unticked playlist leaves the watch in a run that fails for
    // another reason: every all-tracks write is refused.
    {"UntickCarriedOutByAFailedRun",
     {"Alpha", "Beta"},
     [](ChoiceCheck& check) {
         ScenarioChoiceTest& test = scenario(check);
         ASSERT_NO_FATAL_FAILURE(test.untick("Alpha"));
         for (int i = 0; i < 12; ++i)
             test.watch().failRequest("PUT", "/personal/playlist.jspf", 403);
         test.runChecked(nullptr, true);
         test.watch().clearFaults();
     }},
    // The reading back finds a folder without its playlist file, which a
    // removal cut short left while the run went; the watch answers 404 to
    // the folder's delete without carrying it out, and so to the listing
    // after it. The two answers agree that the folder is gone: taken for
    // contradicted, the folder stayed unread, and its track's room reserved
    // after the track's delete.
    {"AFolderLeftWithoutItsPlaylistFileWhoseDeleteAndTheListingAfterAnswer404",
     {"Alpha"},
     [](ChoiceCheck& check) {
         ScenarioChoiceTest& test = scenario(check);
         const std::string left = "/personal/5eed0000-0000-4000-8000-000000000001";
         ASSERT_NO_FATAL_FAILURE(test.tick("Beta"));
         test.holdAt("PUT", "/personal/playlists.jspf");
         bool planted = false;
         test.runChecked(
             [&test, &planted, left] {
                 if (planted) {
                     test.watch().failRequest("DELETE", left, 404);
                     test.watch().failRequest("PROPFIND", left, 404);
                     return;
                 }
                 planted = true;
                 test.leaveFolderWithoutItsPlaylistFile(left);
                 test.holdAt("DELETE", left + "/*.sbc");
             },
             true);
     }},
    // An untick whose removal no reading confirms (see
    // untickWithARemovalNoReadingConfirms): the program keeps the copy it
    // read.
    {"UntickWhoseRemovalNoReadingConfirms",
     {"Alpha"},
     [](ChoiceCheck& check) {
         ScenarioChoiceTest& test = scenario(check);
         ASSERT_NO_FATAL_FAILURE(test.untickWithARemovalNoReadingConfirms("Alpha"));
         test.runChecked(nullptr, true);
     }},
    // The same removal, then the user takes the untick back: the program
    // cannot tell whether the playlist file went, and keeps the copy it
    // read only for the room and the master's entry. The click ticks
    // Alpha, and the run sends the playlist file again: taken for a copy
    // the watch holds, the click only cleared the choice, the row showed
    // Alpha synced, and no run sent it.
    {"KeepAfterARemovalNoReadingConfirms",
     {"Alpha"},
     [](ChoiceCheck& check) {
         ScenarioChoiceTest& test = scenario(check);
         ASSERT_NO_FATAL_FAILURE(test.untickWithARemovalNoReadingConfirms("Alpha"));
         ASSERT_NO_FATAL_FAILURE(test.keep("Alpha"));
         test.runChecked();
     }},
    // A refused listing of the music root fails the run before anything.
    {"UntickThroughARunRefusedAtTheStart",
     {"Alpha"},
     [](ChoiceCheck& check) {
         ScenarioChoiceTest& test = scenario(check);
         ASSERT_NO_FATAL_FAILURE(test.untick("Alpha"));
         test.watch().failRequest("PROPFIND", "/personal", 403);
         test.runChecked(nullptr, true);
         test.watch().clearFaults();
     }},
    // Another computer puts two copies of Alpha on the watch, and the watch
    // refuses every listing of the first one's folder in the run: the
    // program knows no length of its files, and its room is not in the
    // reservation until a listing shows it.
    {"AnotherComputersCopyWhoseFolderNoListingShowed",
     {"Alpha"},
     [](ChoiceCheck& check) {
         ScenarioChoiceTest& test = scenario(check);
         test.putOtherComputersCopy("Alpha");
         test.putOtherComputersCopy("Alpha");
         ASSERT_NO_FATAL_FAILURE(test.tick("Beta"));
         for (int i = 0; i < 4; ++i)
             test.watch().failRequest("PROPFIND", "/personal/other0-0", 404);
         test.runChecked(nullptr, true);
         test.watch().clearFaults();
     }},
    // The watch holds Alpha whole, in another order than this computer's
    // copy now: it is not in sync. The program ticks it again and writes
    // its playlist file in the computer's order, sending no track again.
    {"AWholeCopyInAnotherOrder",
     {"Alpha"},
     [](ChoiceCheck& check) {
         ScenarioChoiceTest& test = scenario(check);
         ASSERT_NO_FATAL_FAILURE(test.reverseAlpha());
         test.runChecked();
     }},
    // Another computer puts a copy of Alpha on the watch, which a run reads
    // whole, and takes it off again. The root's listing leaves the folder
    // out while the folder's own listing answers a fault: against what it
    // read, the program keeps the folder's room; once that listing answers
    // 404, the room goes.
    {"AnotherComputersCopyTakenOffWhileItsFolderAnswersAFault",
     {"Alpha"},
     [](ChoiceCheck& check) {
         ScenarioChoiceTest& test = scenario(check);
         test.putOtherComputersCopy("Alpha");
         ASSERT_NO_FATAL_FAILURE(test.tick("Beta"));
         test.runChecked();
         test.takeOffOtherComputersCopy();
         ASSERT_NO_FATAL_FAILURE(test.tick("Gamma"));
         for (int i = 0; i < 12; ++i)
             test.watch().failRequest("PROPFIND", "/personal/other0-0", 503);
         test.runChecked(nullptr, true);
         test.watch().clearFaults();
         ASSERT_NO_FATAL_FAILURE(test.tick("D\xC3\xA9 ta"));
         test.runChecked();
     }},
    // Unticked, then ticked again; the program ends before the tick's
    // settings write, in its middle or just after it.
    {"TickAfterAnUntickThenExitBeforeItsWrite", {"Alpha"}, tickAfterAnUntick(CutWrite::BeforeTheWrite)},
    {"TickAfterAnUntickThenExitInTheMiddleOfItsWrite", {"Alpha"}, tickAfterAnUntick(CutWrite::MidFile)},
    {"TickAfterAnUntickThenExitJustAfterItsWrite", {"Alpha"}, tickAfterAnUntick(CutWrite::AfterTheWrite)},
};

INSTANTIATE_TEST_SUITE_P(Found, ScenarioChoiceTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
}  // namespace choicecheck
