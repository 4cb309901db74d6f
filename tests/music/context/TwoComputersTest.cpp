// Two computers of the user share the watch: this one, the test's music
// context, and another in a process of its own (the program
// music_other_computer) with its own settings and machine identifier, signed
// in to the same web API. Each sends the tones from an M3U of the same name;
// what one computer unticks is never the other's later choice.
#include "ContextSyncTest.h"

#include "music/context/SelectedPlaylistsCoding.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/library/MergedPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "settings/MVMusicSettings.h"
#include "tests/peers/ChildProcess.h"
#include "webdav/Path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using contexttest::ContextSyncTest;

// The other computer's machine identifier, kept in its own root.
const char* const kOtherMachineId = "0THER-DESKT0P-31";

class TwoComputersTest : public ContextSyncTest {
protected:
    void SetUp() override {
        ContextSyncTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        otherRoot_ = testsupport::rootPath("other-computer");
        const std::string kept = otherRoot_ + "/ProgramData/MovaroLumbra/machine-id";
        testsupport::writeFile(kept, kOtherMachineId + std::string("\n"));
    }

    // The other computer's user clicks the tones' row (command "tick" or
    // "untick") and its sync runs to the end; the last line that computer
    // printed. One that does not end within a sync's time is killed, and the
    // test fails.
    std::string onTheOtherComputer(const std::string& command) {
        const std::string log = otherRoot_ + "/run-" + std::to_string(++runs_) + ".log";
        testpeers::ChildProcess computer;
        EXPECT_TRUE(computer.start({testsupport::findProgram("env"), "MOVARO_ROOT=" + otherRoot_,
                                    "HOME=" + otherRoot_ + "/Home", MOVARO_OTHER_COMPUTER, command,
                                    tones_.substr(tones_.find("::") + 2), webApi_->host(), webApi_->caFile(),
                                    tunnel_->baseUrl(), webApi_->accessToken(), webApi_->refreshToken()},
                                   log));
        const bool ended = testsupport::waitFor([&] { return !computer.alive(); }, kSyncTime);
        computer.stop();
        const std::string printed = testsupport::readFile(log);
        EXPECT_TRUE(ended) << "the other computer did not end:\n" << printed;
        EXPECT_EQ(0, computer.exitStatus()) << printed;
        const size_t last = printed.rfind('\n', printed.size() < 2 ? 0 : printed.size() - 2);
        return printed.substr(last == std::string::npos ? 0 : last + 1);
    }

    // The identity of the other computer's copy of the tones, once a view
    // shows it; empty when none does.
    std::string theirCopy() {
        std::string identity;
        testsupport::waitFor([&] {
            for (const auto& entry : load()->playlistMap()) {
                if (entry.first.rfind(std::string(kOtherMachineId) + "::", 0) == 0)
                    identity = entry.first;
            }
            return !identity.empty();
        }, kSyncTime);
        return identity;
    }

    // The folder on the watch of the playlist's copy, as a view shows it.
    std::string folderOf(const std::string& identity) {
        const auto item = load()->itemForIdentity(identity);
        const auto merged = item ? item->playlist()->mergedPlaylist() : nullptr;
        return merged && merged->remote ? WebDav::Path(merged->remote->remotePath).parent().str() : std::string();
    }

    // The targets of the deletes the watch was asked for from its request
    // number on.
    std::vector<std::string> deletedSince(size_t from) {
        std::vector<std::string> targets;
        const auto requests = watch_.requests();
        for (size_t i = from; i < requests.size(); ++i) {
            if (requests[i].method == "DELETE")
                targets.push_back(requests[i].target);
        }
        return targets;
    }

    // What a start here finds stored of the untick of the playlist.
    static size_t storedUnticks(const std::string& identity) {
        MVMusicSettings settings;
        return SelectedPlaylistsCoding::decodeChoices(settings.selectedPlaylists()).deselected.count(identity);
    }

    // The other computer's MOVARO_ROOT.
    std::string otherRoot_;
    int runs_ = 0;
};

// Here the user unticks the other computer's copy of the tones, and the run
// takes it off; the program ends before any reading shows the copy gone.
// The other computer's user then ticks the tones again, and that computer
// sends them into a new folder. The next start here, with no click, takes
// that copy for the other computer's new choice: it deletes nothing, and the
// untick is done with.
TEST_F(TwoComputersTest, AnUntickOfTheOtherComputersCopyTakesNoCopyItSendsLater) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusNotOnWatch));
    ASSERT_EQ("SUCCESS", syncToTheEnd());
    ASSERT_EQ("outcome: SUCCESS\n", onTheOtherComputer("tick"));

    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const std::string theirs = theirCopy();
    ASSERT_FALSE(theirs.empty());
    ASSERT_TRUE(itemWithStatus(MVPlaylistSyncStatusSynced));
    const std::string first = folderOf(theirs);
    ASSERT_FALSE(first.empty());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusSynced, theirs));
    EXPECT_EQ("SUCCESS", syncToTheEnd());
    EXPECT_FALSE(watch_.exists(first));

    ASSERT_NO_FATAL_FAILURE(restart([&] { ASSERT_EQ("outcome: SUCCESS\n", onTheOtherComputer("tick")); }));
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const std::string second = folderOf(theirs);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(std::vector<std::string>(), syncUntilNothingIsLeft());
    EXPECT_EQ(std::vector<std::string>(), deletedSince(from));
    EXPECT_TRUE(watch_.exists(second + "/playlist.jspf"));
    EXPECT_EQ(MVPlaylistSelectionStateNone, context_->playlistsSelection()->state(theirs));
    EXPECT_EQ(0u, storedUnticks(theirs));
    const auto shown = load()->itemForIdentity(theirs);
    ASSERT_TRUE(shown);
    EXPECT_EQ(MVPlaylistSyncStatusSynced, shown->syncStatus());
    EXPECT_TRUE(itemWithStatus(MVPlaylistSyncStatusSynced));
}

// Here the user unticks this computer's tones, and the program ends at the
// click. While it is not running, the other computer sends its tones, of the
// same name. The next start takes off this computer's copy alone, and is
// done with the untick: the other computer's copy neither keeps it nor goes
// with it.
TEST_F(TwoComputersTest, AnUntickOfThisComputersCopyIsNotTheOtherComputersAffair) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusNotOnWatch));
    ASSERT_EQ("SUCCESS", syncToTheEnd());
    const std::string ours = folderOf(tones_);
    ASSERT_FALSE(ours.empty());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusSynced));
    ASSERT_EQ(1u, storedUnticks(tones_));

    ASSERT_NO_FATAL_FAILURE(restart([&] { ASSERT_EQ("outcome: SUCCESS\n", onTheOtherComputer("tick")); }));
    EXPECT_TRUE(context_->playlistsSelection()->isDeselected(tones_));
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const std::string theirs = theirCopy();
    ASSERT_FALSE(theirs.empty());
    const std::string theirFolder = folderOf(theirs);
    ASSERT_FALSE(theirFolder.empty());
    syncUntilNothingIsLeft();
    EXPECT_FALSE(watch_.exists(ours));
    for (const std::string& target : deletedSince(from))
        EXPECT_TRUE(target == ours || target.rfind(ours + "/", 0) == 0) << target;
    EXPECT_TRUE(watch_.exists(theirFolder + "/playlist.jspf"));
    EXPECT_TRUE(itemWithStatus(MVPlaylistSyncStatusNotOnWatch));
    EXPECT_EQ(MVPlaylistSelectionStateNone, context_->playlistsSelection()->state(tones_));
    EXPECT_EQ(0u, storedUnticks(tones_));
    const auto shown = load()->itemForIdentity(theirs);
    ASSERT_TRUE(shown);
    EXPECT_EQ(MVPlaylistSyncStatusSynced, shown->syncStatus());
}

}  // namespace
