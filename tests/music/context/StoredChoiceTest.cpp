// The user's choice of playlists as data: stored at the click in one write,
// cleared only once a reading of the watch shows it carried out, and dropped
// by no failure, whatever instant the program ends at. Each test drives the
// music context (its selection store, loader and sync service) against the
// stand-in watch and web API, and ends the program at a named instant: an
// exit, or a kill, which leaves the settings as they were at that instant.
#include "ContextSyncTest.h"
#include "OtherComputersCopy.h"

#include "music/context/SelectedPlaylistsCoding.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/sync/service/SyncService.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "platform/Registry.h"
#include "settings/MVMusicSettings.h"
#include "webdav/Path.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using contexttest::ContextSyncTest;

// The user's settings file as an end of the program at this instant leaves
// it: every write of the settings replaces the whole file at once.
class SettingsAtTheInstant {
public:
    SettingsAtTheInstant() : bytes_(testsupport::readFile(path())) {}

    // Puts the file back as it was, while no program runs.
    void putBack() const { testsupport::writeFile(path(), bytes_); }

private:
    static std::string path() { return platform::Registry::hivePath(platform::Hive::CurrentUser); }

    const std::string bytes_;
};

const std::string kMaster = "/personal/playlists.jspf";
// The machine identifier of the other computer that shares the watch.
const char* const kOtherComputer = "5EC0ND-C0MPUTER-7";

Json::Value parsed(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

std::string written(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// What a start finds stored: the value that holds both sets, alone.
SelectedPlaylistsCoding::Choices storedChoices() {
    MVMusicSettings settings;
    return SelectedPlaylistsCoding::decodeChoices(settings.selectedPlaylists());
}

class StoredChoiceTest : public ContextSyncTest {
protected:
    // The tones go on the watch by their check button.
    void putTheTonesOnTheWatch() {
        ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusNotOnWatch));
        ASSERT_EQ("SUCCESS", syncToTheEnd());
        ASSERT_EQ(3u, playlistFiles().size());
    }

    // After a start: the views ask for no more work, nothing was sent
    // since the request numbered from, nothing of the tones is on the watch,
    // no choice of them is left, and their row says they are not on the
    // watch, with nothing missing and no note.
    void expectTheUntickCarriedOut(size_t from) {
        syncUntilNothingIsLeft();
        EXPECT_EQ(0u, audioSentSince(from));
        EXPECT_EQ(std::vector<std::string>(), playlistFiles());
        const auto selection = context_->playlistsSelection();
        EXPECT_EQ(MVPlaylistSelectionStateNone, selection->state(tones_));
        const SelectedPlaylistsCoding::Choices stored = storedChoices();
        EXPECT_EQ(0u, stored.selected.count(tones_) + stored.deselected.count(tones_));
        const auto item = itemWithStatus(MVPlaylistSyncStatusNotOnWatch);
        ASSERT_TRUE(item);
        EXPECT_EQ(MVPlaylistNoteNone, item->note());
        EXPECT_EQ("", MVMusicStrings::songsNotTransferred(item->playlist()));
    }

    // The other computer sends its own copy of the tones into the folder,
    // as it sends them: their files under names of its own sources, its
    // machine identifier in the playlist's identity, and an entry in the
    // master playlist. Made from this computer's copy, which must be on the
    // watch.
    void putOtherComputersCopy(const std::string& to) {
        std::string from;
        for (const std::string& file : playlistFiles()) {
            if (WebDav::Path(file).fileName() == "playlist.jspf")
                from = WebDav::Path(file).parent().str();
        }
        ASSERT_FALSE(from.empty());
        contexttest::OtherComputersNames names;
        for (const auto& node : watch_.tree(from))
            names.add(WebDav::Path(node.first).fileName());
        const auto theirs = [&names](const std::string& text) { return names.applied(text); };
        const std::string identifier = contexttest::otherComputersIdentifier(WebDav::Path(to).fileName());
        watch_.addFolder(to);
        for (const auto& node : watch_.tree(from)) {
            if (node.second == "<folder>")
                continue;
            std::string bytes = theirs(node.second);
            const std::string file = WebDav::Path(node.first).fileName();
            if (file == "playlist.jspf") {
                Json::Value document = parsed(bytes);
                document["playlist"]["identity"]["sourcedevice"] = kOtherComputer;
                document["playlist"]["identifier"] = identifier;
                bytes = written(document);
            }
            watch_.addFile(to + "/" + theirs(file), bytes, std::time(nullptr));
        }
        const auto masterText = watch_.fileContent(kMaster);
        ASSERT_TRUE(masterText);
        Json::Value master = parsed(*masterText);
        const std::string fromEntry = from.substr(std::string("/personal/").size()) + "/playlist.jspf";
        contexttest::appendCopiedEntry(master, fromEntry, to, identifier);
        watch_.addFile(kMaster, written(master), std::time(nullptr));
    }

    // The identity of the other computer's copy as the rows show it, once a
    // reading of the watch shows it; empty when none does.
    std::string otherComputersIdentity() {
        std::string identity;
        testsupport::waitFor([&] {
            for (const auto& entry : load()->playlistMap()) {
                if (entry.first.rfind(kOtherComputer, 0) == 0)
                    identity = entry.first;
            }
            return !identity.empty();
        }, kSyncTime);
        return identity;
    }

    // Signed in, the tones on the watch and the other computer's copy in
    // /personal/theirs1 beside them: the user unticks that copy, whose
    // identity is then in theirs.
    void untickOtherComputersCopy(std::string& theirs) {
        ASSERT_NO_FATAL_FAILURE(signIn());
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(putTheTonesOnTheWatch());
        ASSERT_NO_FATAL_FAILURE(putOtherComputersCopy("/personal/theirs1"));
        ASSERT_NO_FATAL_FAILURE(openWindow());
        theirs = otherComputersIdentity();
        ASSERT_FALSE(theirs.empty());
        ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusSynced, theirs));
    }

    // A tick on that row sends the tones whole.
    void expectATickSendsThem() {
        ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusNotOnWatch));
        EXPECT_EQ("SUCCESS", syncToTheEnd());
        EXPECT_EQ(3u, playlistFiles().size());
        EXPECT_TRUE(itemWithStatus(MVPlaylistSyncStatusSynced));
    }
};

// The instants, across the stop of an upload the user unticked, at which the
// program ends. Each is a state the test waits for.
enum class Instant {
    // The check button's action has returned.
    Click,
    // The upload has stopped.
    UploadStopped,
    // The sync manager has told of the stopped upload.
    OperationReported,
    // The run has ended, with what reached the watch taken off.
    RunEnded,
};

struct ExitAt {
    const char* name;
    Instant instant;
    // Killed: the settings stay as they were at the instant; else the
    // program exits there.
    bool killed;
    // The watch holds the answer to the tones' last audio file, the first
    // one whole on the watch; else to their first.
    bool atTheLast;
};

void PrintTo(const ExitAt& exit, std::ostream* out) {
    *out << exit.name;
}

class UntickDuringUploadTest : public StoredChoiceTest, public testing::WithParamInterface<ExitAt> {};

// The tones are unticked while the watch holds the answer to one of their
// audio files, which it has taken whole; the program ends at the instant.
// The next start sends nothing of them, takes off what the watch holds (with
// the last file held, their playlist file and first track), and shows the
// row not on the watch.
TEST_P(UntickDuringUploadTest, TheUntickHoldsWhereverTheProgramEnds) {
    const ExitAt& exit = GetParam();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const auto tones = context_->localPlaylistsManager()->playlists().at(tones_);
    ASSERT_EQ(2u, tones->tracks.size());
    const std::string held = (exit.atTheLast ? tones->tracks.back() : tones->tracks.front())->key() + ".sbc";
    watch_.delayAnswer("PUT", "/personal/*/" + held, std::chrono::minutes(4));
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusNotOnWatch));
    handOver(load());
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (const auto& request : watch_.requests()) {
            if (request.method == "PUT" && request.complete && WebDav::Path(request.target).fileName() == held)
                return true;
        }
        return false;
    }, kSyncTime));
    const auto upload = context_->syncManager()->currentOperation();
    ASSERT_TRUE(upload && upload->playlist() && upload->identifier() == tones_);

    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusUploading));
    switch (exit.instant) {
    case Instant::Click:
        break;
    case Instant::UploadStopped:
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return upload->status().state == Music::SyncServiceOperation::Finished; }, kSyncTime));
        break;
    case Instant::OperationReported:
        ASSERT_TRUE(testsupport::waitFor([&] {
            const auto events = recorder_.events();
            return std::find(events.begin(), events.end(), "finished upload(" + tones_ + ")") != events.end();
        }, kSyncTime));
        break;
    case Instant::RunEnded:
        ASSERT_TRUE(recorder_.waitForFinish(1, kSyncTime));
        break;
    }
    const SettingsAtTheInstant settings;
    ASSERT_NO_FATAL_FAILURE(restart([&] {
        watch_.endDelays();
        if (exit.killed)
            settings.putBack();
    }));
    // Stored, or carried out already by the run's removal.
    EXPECT_FALSE(context_->playlistsSelection()->isSelected(tones_));
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    expectTheUntickCarriedOut(from);
}

INSTANTIATE_TEST_SUITE_P(Instants, UntickDuringUploadTest,
                         testing::Values(ExitAt{"ExitAtTheClick", Instant::Click, false, false},
                                         ExitAt{"ExitAtTheClickOnTheLastTrack", Instant::Click, false, true},
                                         ExitAt{"KilledAtTheClick", Instant::Click, true, false},
                                         ExitAt{"KilledAtTheClickOnTheLastTrack", Instant::Click, true, true},
                                         ExitAt{"KilledOnceTheUploadStopped", Instant::UploadStopped, true, true},
                                         ExitAt{"KilledOnceTheStopIsReported", Instant::OperationReported, true, true},
                                         ExitAt{"KilledOnceTheRunEnded", Instant::RunEnded, true, true}),
                         [](const testing::TestParamInfo<ExitAt>& info) { return std::string(info.param.name); });

// The removal the untick asked for is cut once the playlist file went; the
// program ends, and the next start's reading finds the playlist gone. The
// untick is carried out: it is cleared, the row says the tones are not on
// the watch, and a tick sends them again.
TEST_F(StoredChoiceTest, AnUntickGoesOnceAReadingShowsThePlaylistGone) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(putTheTonesOnTheWatch());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusSynced));
    watch_.goAwayAt("DELETE", "/personal/*/playlist.jspf", 1);
    EXPECT_EQ("COMMUNICATION ERROR", syncToTheEnd());
    ASSERT_TRUE(watch_.goneAway());
    EXPECT_TRUE(context_->playlistsSelection()->isDeselected(tones_));

    ASSERT_NO_FATAL_FAILURE(restart([&] { watch_.comeBack(); }));
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    expectTheUntickCarriedOut(from);
    expectATickSendsThem();
}

// A run that fails for another reason than a lost watch drops the ticks, as
// before, but never an untick: the playlist still goes at the next run. The
// run fails at its first step, on the watch refusing the listing of its
// music; a folder the reading before could not read has it list the music
// again, rather than take the library it read before.
TEST_F(StoredChoiceTest, AFailedRunKeepsTheUntick) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(putTheTonesOnTheWatch());
    watch_.addFolder("/personal/unread");
    watch_.failRequest("PROPFIND", "/personal/unread", 403);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusSynced));
    watch_.failRequest("PROPFIND", "/personal", 403);
    EXPECT_EQ("COMMON ERROR", syncToTheEnd());
    EXPECT_EQ(0, context_->syncManager()->lastResult()->stage);
    EXPECT_TRUE(context_->playlistsSelection()->isDeselected(tones_));
    EXPECT_EQ(1u, storedChoices().deselected.count(tones_));
    EXPECT_EQ(3u, playlistFiles().size());

    ASSERT_NO_FATAL_FAILURE(restart());
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    expectTheUntickCarriedOut(from);
}

// The click stores the whole choice in the one value a start reads, and a
// stored state that names a playlist both ways, as a cut between the two
// writes of an earlier version left it, deletes nothing.
TEST_F(StoredChoiceTest, OneValueHoldsTheChoiceAndOneNamedBothWaysDeletesNothing) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(putTheTonesOnTheWatch());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusSynced));
    const SelectedPlaylistsCoding::Choices stored = storedChoices();
    EXPECT_EQ(std::set<std::string>{tones_}, stored.deselected);
    EXPECT_TRUE(stored.selected.empty());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusQueuedForRemoval));
    EXPECT_TRUE(storedChoices().deselected.empty());

    // The earlier version's two values, the tick written and the untick not
    // yet taken back.
    ASSERT_NO_FATAL_FAILURE(restart([&] {
        MVMusicSettings settings;
        ASSERT_TRUE(settings.writeString(MVMusicSettings::SelectedPlaylistsValue, tones_));
        ASSERT_TRUE(settings.writeString(MVMusicSettings::DeselectedPlaylistsValue, tones_));
    }));
    EXPECT_TRUE(context_->playlistsSelection()->isSelected(tones_));
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    syncUntilNothingIsLeft();
    EXPECT_EQ(3u, playlistFiles().size());
    for (size_t i = from; i < watch_.requests().size(); ++i)
        EXPECT_NE("DELETE", watch_.requests()[i].method) << watch_.requests()[i].target;
    EXPECT_TRUE(itemWithStatus(MVPlaylistSyncStatusSynced));
    EXPECT_EQ(MVPlaylistSelectionStateNone, context_->playlistsSelection()->state(tones_));
    // Both sets now live in the one value; the earlier one is gone.
    std::string older;
    EXPECT_FALSE(MVMusicSettings().readString(MVMusicSettings::DeselectedPlaylistsValue, older)) << older;
}

// Two computers share the watch: this one, and another that sent its own
// copy of the tones. Here the user unticks that computer's copy, and it
// goes. The untick is done with once a reading shows the copy gone: the
// other computer then sends the tones again, and no later start here, with
// no click, takes them off.
TEST_F(StoredChoiceTest, AnUntickOfAnotherComputersCopyEndsWithTheCopyGone) {
    std::string theirs;
    ASSERT_NO_FATAL_FAILURE(untickOtherComputersCopy(theirs));
    EXPECT_EQ("SUCCESS", syncToTheEnd());
    EXPECT_FALSE(watch_.exists("/personal/theirs1"));
    // The window's load after the run reads the copy gone.
    handOver(load());
    const auto selection = context_->playlistsSelection();
    EXPECT_EQ(MVPlaylistSelectionStateNone, selection->state(theirs));
    EXPECT_EQ(0u, storedChoices().deselected.count(theirs));

    // The other computer's user ticks the tones again, and it sends them.
    ASSERT_NO_FATAL_FAILURE(putOtherComputersCopy("/personal/theirs2"));
    ASSERT_NO_FATAL_FAILURE(restart());
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_EQ(std::vector<std::string>(), syncUntilNothingIsLeft());
    for (size_t i = from; i < watch_.requests().size(); ++i)
        EXPECT_NE("DELETE", watch_.requests()[i].method) << watch_.requests()[i].target;
    EXPECT_TRUE(watch_.exists("/personal/theirs2/playlist.jspf"));
    const auto item = load()->itemForIdentity(theirs);
    ASSERT_TRUE(item);
    EXPECT_EQ(MVPlaylistSyncStatusSynced, item->syncStatus());
    EXPECT_EQ(MVPlaylistSelectionStateNone, context_->playlistsSelection()->state(theirs));
}

// As above, but the program ends right after the removal's SUCCESS, before
// any reading here shows the copy gone, and the other computer sends the
// tones again into a folder of its own. The untick stored which copy it was
// for: the next start takes the new copy for that computer's new choice,
// deletes nothing, and is done with the untick.
TEST_F(StoredChoiceTest, AnUntickOfAnotherComputersCopyTakesNoLaterCopyAfterAnExit) {
    std::string theirs;
    ASSERT_NO_FATAL_FAILURE(untickOtherComputersCopy(theirs));
    const SelectedPlaylistsCoding::Choices stored = storedChoices();
    EXPECT_EQ(std::set<std::string>{theirs}, stored.deselected);
    EXPECT_EQ((SelectedPlaylistsCoding::UntickedCopies{{theirs, "/personal/theirs1"}}), stored.untickedCopies);
    EXPECT_EQ("SUCCESS", syncToTheEnd());
    EXPECT_FALSE(watch_.exists("/personal/theirs1"));

    ASSERT_NO_FATAL_FAILURE(restart([&] { ASSERT_NO_FATAL_FAILURE(putOtherComputersCopy("/personal/theirs2")); }));
    EXPECT_TRUE(context_->playlistsSelection()->isDeselected(theirs));
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_EQ(std::vector<std::string>(), syncUntilNothingIsLeft());
    for (size_t i = from; i < watch_.requests().size(); ++i)
        EXPECT_NE("DELETE", watch_.requests()[i].method) << watch_.requests()[i].target;
    EXPECT_TRUE(watch_.exists("/personal/theirs2/playlist.jspf"));
    EXPECT_EQ(MVPlaylistSelectionStateNone, context_->playlistsSelection()->state(theirs));
    EXPECT_EQ(0u, storedChoices().deselected.count(theirs));
    const auto shown = load()->itemForIdentity(theirs);
    ASSERT_TRUE(shown);
    EXPECT_EQ(MVPlaylistSyncStatusSynced, shown->syncStatus());
}

// The tones are on the watch, and the program starts again while the watch
// refuses every listing of their folder: whether it still holds them is not
// known. A click on their row stores the untick and shows a removal to come;
// nothing is deleted while the folder stays unread, across an exit too.
// Once the folder reads again, the tones go, and the untick with them.
TEST_F(StoredChoiceTest, AnUntickOfARowInDoubtWaitsForItsFolderToBeRead) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(putTheTonesOnTheWatch());
    const std::vector<std::string> files = playlistFiles();
    const std::string folder = WebDav::Path(files.front()).parent().str();
    const auto unreadable = [&] {
        for (int i = 0; i < 100; ++i)
            watch_.failRequest("PROPFIND", folder, 403);
    };
    ASSERT_NO_FATAL_FAILURE(restart(unreadable));
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusUnread));
    EXPECT_EQ(std::set<std::string>{tones_}, storedChoices().deselected);
    EXPECT_TRUE(itemWithStatus(MVPlaylistSyncStatusQueuedForRemoval));
    syncUntilNothingIsLeft();

    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_TRUE(context_->playlistsSelection()->isDeselected(tones_));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_TRUE(itemWithStatus(MVPlaylistSyncStatusQueuedForRemoval));
    syncUntilNothingIsLeft();
    EXPECT_GT(watch_.faultsWaiting(), 0u);
    for (size_t i = from; i < watch_.requests().size(); ++i)
        EXPECT_NE("DELETE", watch_.requests()[i].method) << watch_.requests()[i].target;
    EXPECT_EQ(files, playlistFiles());

    watch_.clearFaults();
    const size_t read = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    expectTheUntickCarriedOut(read);
}

// The tones are on the watch beside another computer's copy of them, and
// the program starts again while the watch refuses every listing of the
// tones' folder. The user unticks their row, which waits for the folder.
// The folder then reads again, though no reading has shown it yet, and the
// user unticks the other computer's copy: the run that takes that copy off
// reads the tones' folder first, and takes the tones off too before it
// says SUCCESS.
TEST_F(StoredChoiceTest, ARunThatReadsTheFolderOfAWaitingUntickCarriesItOut) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(putTheTonesOnTheWatch());
    const std::string folder = WebDav::Path(playlistFiles().front()).parent().str();
    ASSERT_NO_FATAL_FAILURE(putOtherComputersCopy("/personal/theirs1"));
    ASSERT_NO_FATAL_FAILURE(restart([&] {
        for (int i = 0; i < 100; ++i)
            watch_.failRequest("PROPFIND", folder, 403);
    }));
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const std::string theirs = otherComputersIdentity();
    ASSERT_FALSE(theirs.empty());
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusUnread));
    EXPECT_TRUE(itemWithStatus(MVPlaylistSyncStatusQueuedForRemoval));
    EXPECT_TRUE(syncUntilNothingIsLeft().empty());

    watch_.clearFaults();
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusSynced, theirs));
    EXPECT_EQ("SUCCESS", syncToTheEnd());
    EXPECT_EQ(std::vector<std::string>(), playlistFiles());
    handOver(load());
    EXPECT_EQ(MVPlaylistSelectionStateNone, context_->playlistsSelection()->state(tones_));
    EXPECT_TRUE(storedChoices().deselected.empty());
}

// The user unticks the tones, and their removal is under way, the watch
// holding the answer to a delete it carried out, when the run is stopped
// (as a sign-out or a change of watch stops it): the removal ends cleanly,
// with the rest of the tones still on the watch. The program ends once that
// end was told. The next start still has the untick: it takes off what is
// left and sends nothing of the tones again.
TEST_F(StoredChoiceTest, ARemovalsCleanEndKeepsTheUntick) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(putTheTonesOnTheWatch());
    watch_.delayAnswer("DELETE", "/personal/*/*", std::chrono::minutes(4));
    ASSERT_NO_FATAL_FAILURE(toggle(MVPlaylistSyncStatusSynced));
    const size_t before = recorder_.finishes();
    handOver(load());
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (const auto& request : watch_.requests()) {
            if (request.method == "DELETE" && request.complete)
                return true;
        }
        return false;
    }, kSyncTime));
    context_->deviceManager()->device()->syncService()->cancel();
    ASSERT_TRUE(recorder_.waitForFinish(before + 1, kSyncTime));
    const auto events = recorder_.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "finished delete(" + tones_ + ")"), events.end());
    EXPECT_FALSE(playlistFiles().empty());
    EXPECT_TRUE(context_->playlistsSelection()->isDeselected(tones_));

    ASSERT_NO_FATAL_FAILURE(restart([&] { watch_.endDelays(); }));
    EXPECT_TRUE(context_->playlistsSelection()->isDeselected(tones_));
    EXPECT_EQ(std::set<std::string>{tones_}, storedChoices().deselected);
    const size_t from = watch_.requests().size();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    expectTheUntickCarriedOut(from);
}

}  // namespace
