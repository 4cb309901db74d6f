#include "tests/music/context/ChoiceCheck.h"

#include "music/context/MVMusicDataProvider.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/MVPlaylistSyncStatus.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/context/SelectedPlaylistsCoding.h"
#include "music/sync/devicedata/DeviceData.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

namespace choicecheck {

namespace {

std::string folderAbove(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// An answer after which the program knows the folder is gone: its 404, or
// its own delete carried out. A listing alone settles nothing in a run
// whose reading of the music root then fails: the library keeps what it
// read before.
bool goneSince(const std::vector<testpeers::StandInWatch::Answer>& answers, const std::string& folder,
               size_t from) {
    for (auto answer = answers.begin() + long(std::min(from, answers.size())); answer != answers.end(); ++answer) {
        if (answer->delivered && answer->path == folder &&
            ((answer->method == "PROPFIND" && answer->status == 404) ||
             (answer->method == "DELETE" && answer->status / 100 == 2)))
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string line;
    for (const std::string& text : texts)
        line += (line.empty() ? "" : "; ") + text;
    return line;
}

}  // namespace

std::string ChoiceCheck::nameOf(const std::string& identity) const {
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        if (identityOf(playlist.name) == identity)
            return playlist.name;
    }
    return identity;
}

void ChoiceCheck::startWith(const std::set<std::string>& names) {
    model_.ownPrefix = machine_ + ":";
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        for (int track : playlist.tracks)
            model_.tracks[identityOf(playlist.name)].push_back(trackFile(track));
    }
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    if (names.empty())
        return;
    for (const std::string& name : names) {
        ASSERT_EQ(MVPlaylistSyncStatusNotOnWatch, rowStatus(identityOf(name))) << name;
        ASSERT_TRUE(clickRow(name));
    }
    trace_.push_back("start with the ticked playlists on the watch");
    const RunEnd end = checkedRun();
    ASSERT_EQ("SUCCESS", end.result);
}

bool ChoiceCheck::clickRow(const std::string& name) {
    const std::string identity = identityOf(name);
    const int status = rowStatus(identity);
    if (!click(identity)) {
        // A row the program cannot read yet still takes the user's choice:
        // a tick waits, an untick is kept until the folder reads.
        if (status == MVPlaylistSyncStatusUnread)
            note("click on " + name, {{"click dropped", name + " shows unread, and its click does nothing"}});
        return false;
    }
    resettable_.erase(identity);
    checkStoredAtTheClick(name);
    switch (status) {
    case MVPlaylistSyncStatusNotOnWatch:
        model_.tick(identity);
        trace_.push_back("tick " + name);
        break;
    case MVPlaylistSyncStatusQueuedForRemoval:
        // The untick taken back: the playlist stays as the watch holds it,
        // or is sent again where it already left.
        if (LibraryView::of(watchTree()).holding(identity).empty()) {
            traits_.insert("kept after its removal");
            model_.ticked.insert(identity);
        } else if (!model_.wholeAndNamed(LibraryView::of(watchTree()), identity)) {
            model_.asHeld.insert(identity);
        }
        model_.wanted.insert(identity);
        model_.unticked.erase(identity);
        model_.lapsed.erase(identity);
        trace_.push_back("keep " + name);
        break;
    case MVPlaylistSyncStatusQueued:
        model_.wanted.erase(identity);
        model_.ticked.erase(identity);
        model_.lapsed.erase(identity);
        trace_.push_back("drop the tick of " + name);
        break;
    default:
        model_.untick(identity);
        trace_.push_back("untick " + name + " (row " + std::to_string(status) + ")");
        break;
    }
    return true;
}

bool ChoiceCheck::cancelUpload() {
    const auto operation = context_->syncManager()->currentOperation();
    if (!operation || !operation->playlist() || operation->status().state == Music::SyncServiceOperation::Finished)
        return false;
    // The user stops an upload with its row's check button, as the window
    // offers it while the row uploads.
    if (rowStatus(operation->identifier()) != MVPlaylistSyncStatusUploading)
        return false;
    stoppedNewUpload_ = LibraryView::of(watchTree()).holding(operation->identifier()).empty();
    if (!click(operation->identifier()))
        return false;
    model_.untick(operation->identifier());
    stopped_ = operation;
    traits_.insert("upload stopped");
    trace_.push_back("stop the upload of " + nameOf(operation->identifier()) + " (untick)");
    return true;
}

RunEnd ChoiceCheck::checkedRun(const AtFreeze& atFreeze, bool faulted, const std::function<void()>& atEnd) {
    // The automatic connection finds a watch the last run lost.
    if (!deviceIs({State::Connected, State::None}))
        connect();
    const Tree before = watchTree();
    model_.adoptCompleted(LibraryView::of(before));
    const ChoiceModel atStart = model_;
    const int reservationsBefore = reservations();
    const size_t requestsFrom = watch_.requests().size();
    const size_t missingFrom = watch_.foldersAnsweredMissing().size();
    const size_t answersFrom = watch_.answers().size();
    const StorageCount storageBefore = storageCount();
    const RunEnd end = run(atFreeze);
    const std::string when = "run " + std::to_string(trace_.size());
    if (end.exited) {
        trace_.push_back("exit and start again");
        checkRestart("restart after " + when);
        return end;
    }
    trace_.push_back(end.ran ? "run: " + end.result : "run: nothing started");
    const Tree after = watchTree();
    const LibraryView view = LibraryView::of(after);
    model_.adoptCompleted(view);
    // The context hears of each operation's end on a path of its own: a
    // tick carried out is cleared soon after the run's end, not with it.
    const auto selection = context_->playlistsSelection();
    testsupport::waitFor(
        [&] {
            for (const LocalPlaylistSpec& playlist : localPlaylists()) {
                const std::string identity = identityOf(playlist.name);
                if (model_.wholeAndNamed(view, identity) && selection->isSelected(identity))
                    return false;
            }
            return true;
        },
        std::chrono::seconds(5));
    std::vector<Violation> found;
    // An untick during the run, a stopped upload's, counts as well.
    ChoiceModel throughout = atStart;
    for (const std::string& identity : atStart.wanted) {
        if (!model_.wanted.count(identity))
            throughout.wanted.erase(identity);
    }
    checkDeletes(before, after, throughout, found);
    const auto requests = watch_.requests();
    checkNothingSentTwice(before, after,
                          std::vector<testpeers::StandInWatch::RecordedRequest>(
                              requests.begin() + long(std::min(requestsFrom, requests.size())), requests.end()),
                          found);
    const bool success = end.result == "SUCCESS";
    const bool carried = model_.carriedOut(view);
    if (success && !carried)
        found.push_back({"false success", joined(model_.shortfalls(view))});
    if (end.ran && !success && carried && !faulted)
        found.push_back({"false failure", end.result + " on a healthy watch"});
    if (end.ran && !faulted && !carried)
        found.push_back({"not healed", joined(model_.shortfalls(view)) + " after " +
                                           (end.ran ? end.result : std::string("no run"))});
    const auto answers = watch_.answers();
    const std::vector<testpeers::StandInWatch::Answer> runAnswers(
        answers.begin() + long(std::min(answersFrom, answers.size())), answers.end());
    // A run the watch faulted may lose the watch and start over, or leave
    // room it could not read, which each reservation then reads afresh.
    if (!faulted)
        checkStorageReads(storageCount() - storageBefore, found);
    std::set<std::string> removed;
    for (const auto& held : LibraryView::of(before).playlists) {
        const std::string& identity = held.second.identity;
        if (throughout.unticked.count(identity) || model_.unticked.count(identity) ||
            model_.othersUnticked.count(identity))
            removed.insert(folderAbove(held.first));
    }
    checkEveryFileTried(before, after, removed, runAnswers, found);
    if (reservations() > reservationsBefore) {
        const uint64_t inDoubt =
            takenOffInDoubt() + keptInDoubt(answers) + deletedUnbeknown(before, after, runAnswers);
        checkReservation(reservedBytes(), after, unlistedFolders(), inDoubt, found);
    }
    noteKeptInDoubt(before, after, runAnswers, answers, success);
    const bool failed = end.ran && !success && end.result != "COMMUNICATION ERROR";
    if (failed)
        traits_.insert("failed run");
    note(when, found);
    // The reset after a failure reaches the selection in no set order with
    // the run's end: it may come after this look.
    if (end.ran) {
        resettable_ = failed ? model_.ticked : std::set<std::string>();
        readingFaulted_ = faulted;
        const std::vector<std::string> missing = watch_.foldersAnsweredMissing();
        contradictedFolders_.clear();
        for (auto folder = missing.begin() + long(std::min(missingFrom, missing.size())); folder != missing.end();
             ++folder) {
            if (after.count(*folder))
                contradictedFolders_.insert(*folder);
        }
    }
    if (atEnd && end.ran)
        atEnd();
    model_.settle(view);
    checkStoredChoice(when, success, failed);
    checkRows(when, faulted);
    return end;
}

uint64_t ChoiceCheck::keptInDoubt(const std::vector<testpeers::StandInWatch::Answer>& answers) const {
    uint64_t bytes = 0;
    for (const auto& folder : keptInDoubt_) {
        if (!goneSince(answers, folder.first, folder.second.answersBefore))
            bytes += folder.second.bytes;
    }
    return bytes;
}

void ChoiceCheck::noteKeptInDoubt(const Tree& before, const Tree& after,
                                  const std::vector<testpeers::StandInWatch::Answer>& runAnswers,
                                  const std::vector<testpeers::StandInWatch::Answer>& answers, bool success) {
    for (auto folder = keptInDoubt_.begin(); folder != keptInDoubt_.end();) {
        if (success || goneSince(answers, folder->first, folder->second.answersBefore))
            folder = keptInDoubt_.erase(folder);
        else
            ++folder;
    }
    for (const auto& node : after) {
        if (!librarycheck::isPlaylistFile(node.first))
            continue;
        const std::string folder = folderAbove(node.first);
        Tree inFolder;
        for (const auto& held : before) {
            if (held.first.compare(0, folder.size() + 1, folder + "/") == 0)
                inFolder.insert(held);
        }
        const uint64_t bytes = deletedUnbeknown(inFolder, after, runAnswers);
        if (!bytes)
            continue;
        const auto added = keptInDoubt_.insert({folder, KeptInDoubt{0, answers.size()}}).first;
        added->second.bytes += bytes;
    }
}

void ChoiceCheck::checkStoredAtTheClick(const std::string& name) {
    // The choice is on disk once the click returns: an exit at any instant
    // after it keeps the choice.
    if (settingsFull_)
        return;
    const auto selection = context_->playlistsSelection();
    const SelectedPlaylistsCoding::Choices stored =
        SelectedPlaylistsCoding::decodeChoices(MVMusicSettings::instance().selectedPlaylists());
    if (stored.selected != selection->selectedPlaylists() || stored.deselected != selection->deselectedPlaylists())
        note("click on " + name, {{"choice not stored at the click", "the stored choice differs from the selection"}});
}

void ChoiceCheck::checkRestart(const std::string& when) {
    // The program read the watch afresh, without the faults but the
    // refused folder's.
    if (startWroteSettings_)
        note(when, {{"the start writes the settings", "an exit while it restores the choice would cut the write"}});
    ASSERT_NO_FATAL_FAILURE(exitDuringTheRestore(when));
    readingFaulted_ = !refusedFolder_.empty();
    contradictedFolders_.clear();
    model_.settle(LibraryView::of(watchTree()));
    checkStoredChoice(when, false, false);
    checkRows(when, readingFaulted_);
}

void ChoiceCheck::checkStoredChoice(const std::string& when, bool afterSuccess, bool afterFailure) {
    const auto selection = context_->playlistsSelection();
    const LibraryView view = LibraryView::of(watchTree());
    std::vector<Violation> found;
    for (const std::string& identity : model_.unticked) {
        if (!selection->isDeselected(identity))
            found.push_back({"untick lost", nameOf(identity) + " is on the watch and no longer unticked"});
    }
    for (const std::string& identity : std::set<std::string>(model_.ticked)) {
        if (selection->isSelected(identity))
            continue;
        // A failure that is not a lost watch resets the pending ticks: a
        // copy on the watch stays chosen, and so does one a later reading
        // completes from the tracks sent whole; nothing else does.
        if (afterFailure || resettable_.count(identity)) {
            model_.ticked.erase(identity);
            if (view.holding(identity).empty()) {
                model_.wanted.erase(identity);
                model_.lapsed.insert(identity);
            } else {
                model_.asHeld.insert(identity);
            }
            continue;
        }
        found.push_back({"tick lost", nameOf(identity) + " is not whole on the watch and no longer ticked"});
    }
    if (afterSuccess) {
        // A removal whose operation ended in an error may still have taken
        // the playlist off; the reading after it shows that, and the
        // window's load after the run clears such an untick.
        load();
        for (const LocalPlaylistSpec& playlist : localPlaylists()) {
            const std::string identity = identityOf(playlist.name);
            if (view.holding(identity).empty() && selection->isDeselected(identity))
                found.push_back({"untick outlives the removal", playlist.name + " is off the watch, still unticked"});
        }
    }
    note(when, found);
}

void ChoiceCheck::checkRows(const std::string& when, bool faulted) {
    const Tree tree = watchTree();
    const LibraryView view = LibraryView::of(tree);
    const auto loaded = load();
    if (!loaded)
        return;
    // The program ticks again a copy it reads as the computer's changed,
    // at the first load that shows it so (after a restart), and a cut
    // write may hold the tick again: it then sends the rest. A whole copy
    // whose file lists the tracks in another order reads so too, as one a
    // reading wrote from the uploads it had recorded, each after the entries
    // the file named: the tick writes the file in the computer's order.
    const auto selection = context_->playlistsSelection();
    std::set<std::string> heldAsChanged = model_.asHeld;
    for (const std::string& identity : model_.wanted) {
        if (!model_.ticked.count(identity) && model_.wholeInAnotherOrder(tree, view, identity))
            heldAsChanged.insert(identity);
    }
    for (const std::string& identity : heldAsChanged) {
        if (selection->isSelected(identity)) {
            model_.tick(identity);
            trace_.push_back("the program ticks " + nameOf(identity) + " again");
        }
    }
    // A removal that took the playlist file and left tracks is not done:
    // the program keeps the untick, and a later reading writes the file
    // again from the tracks it recorded sent whole. The copy is back on the
    // watch, unwanted: its row rightly shows the removal still to do.
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        const std::string identity = identityOf(playlist.name);
        if (!model_.wanted.count(identity) && !model_.lapsed.count(identity) && !view.holding(identity).empty() &&
            selection->isDeselected(identity) && model_.unticked.insert(identity).second)
            trace_.push_back("the program writes " + playlist.name + " back, still unticked");
    }
    const auto data = context_->dataProvider()->deviceData();
    const bool doubting = data && data->unread && !data->unread->folders().empty();
    std::vector<Violation> found;
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        const std::string identity = identityOf(playlist.name);
        const auto item = loaded->itemForIdentity(identity);
        const int status = item ? item->syncStatus() : -1;
        const bool held = !view.holding(identity).empty();
        const std::set<int> asHeld = rowOfTheCopyHeld(tree, view, identity);
        std::set<int> expected;
        if (model_.unticked.count(identity) && held && !deviceIs({State::Connected, State::None})) {
            // Away from the watch, an untick shows what the watch last
            // held, as a row of no choice would: the removal waits for the
            // watch to come back.
            expected = asHeld;
            expected.insert(MVPlaylistSyncStatusQueuedForRemoval);
        } else if (model_.unticked.count(identity) && held) {
            expected = {MVPlaylistSyncStatusQueuedForRemoval};
        } else if (model_.ticked.count(identity) && resettable_.count(identity)) {
            expected = {MVPlaylistSyncStatusQueued, MVPlaylistSyncStatusNotOnWatch, MVPlaylistSyncStatusIncomplete,
                        MVPlaylistSyncStatusModified};
        } else if (model_.ticked.count(identity)) {
            expected = {MVPlaylistSyncStatusQueued};
        } else {
            expected = asHeld;
        }
        // A reading cut by a fault may leave a folder unread, or a file
        // unknown: the program then doubts a copy the watch holds whole,
        // until it reads the watch again.
        if (faulted || readingFaulted_) {
            expected.insert(MVPlaylistSyncStatusUnread);
            if (held)
                expected.insert(MVPlaylistSyncStatusIncomplete);
            // Such a reading cannot tell a choice carried out from one the
            // watch refused: the choice stays on doubt, and its row shows
            // it still to do.
            if (doubting && selection->isDeselected(identity))
                expected.insert(MVPlaylistSyncStatusQueuedForRemoval);
            if (doubting && selection->isSelected(identity))
                expected.insert(MVPlaylistSyncStatusQueued);
            // A removal whose delete the watch refused keeps the copy the
            // program last read. A 404 on the listing of a folder the watch
            // still holds proves nothing of its playlist file: the program
            // cannot tell the removal done, and the untick stays to do.
            if (data && selection->isDeselected(identity) && keptInContradictedFolder(*data, identity))
                expected.insert(MVPlaylistSyncStatusQueuedForRemoval);
            // A copy whose master entry it did not read is not shown on
            // the watch.
            if (data && data->unnamed.count(identity))
                expected.insert(MVPlaylistSyncStatusNotOnWatch);
        }
        if (status == MVPlaylistSyncStatusQueuedForRemoval && !held && !expected.count(status))
            found.push_back({"row queued for removal off the watch", playlist.name});
        else if (status == MVPlaylistSyncStatusQueued && model_.wholeAndNamed(view, identity) && !expected.count(status))
            found.push_back({"row queued though whole on the watch", playlist.name});
        else if (!expected.count(status))
            found.push_back({"row status", playlist.name + " shows " + std::to_string(status) + ", expected " +
                                               std::to_string(*expected.begin())});
    }
    note(when, found);
}

std::set<int> ChoiceCheck::rowOfTheCopyHeld(const Tree& tree, const LibraryView& view,
                                            const std::string& identity) const {
    // Not this computer's copy: the program reads it as changed.
    if (model_.wholeInAnotherOrder(tree, view, identity))
        return {MVPlaylistSyncStatusModified};
    if (model_.wholeAndNamed(view, identity))
        return {MVPlaylistSyncStatusSynced};
    const bool held = !view.holding(identity).empty();
    // A copy cut short before it listed every track reads as the computer's
    // copy changed since: a tick sends the rest.
    if (held && model_.listsFewer(view, identity))
        return {MVPlaylistSyncStatusIncomplete, MVPlaylistSyncStatusModified};
    if (held)
        return {MVPlaylistSyncStatusIncomplete};
    return {MVPlaylistSyncStatusNotOnWatch};
}

bool ChoiceCheck::keptInContradictedFolder(const Music::DeviceData& data, const std::string& identity) const {
    const auto held = data.playlists.find(identity);
    return held != data.playlists.end() && held->second &&
           contradictedFolders_.count(folderAbove(held->second->remotePath)) != 0;
}

void ChoiceCheck::checkHealthyEnd() {
    watch_.clearFaults();
    refusedFolder_.clear();
    refusedFile_.clear();
    RunEnd end = checkedRun();
    if (!end.ran && !model_.carriedOut(LibraryView::of(watchTree()))) {
        // Work the program refused is not tried again on its own until it
        // starts anew.
        ASSERT_NO_FATAL_FAILURE(exitWithCutWrite(CutWrite::AfterTheWrite));
        checkRestart("restart before the healthy run");
        end = checkedRun();
        if (!end.ran && !model_.carriedOut(LibraryView::of(watchTree())))
            note("healthy run", {{"not healed", joined(model_.shortfalls(LibraryView::of(watchTree()))) +
                                                    " and no run starts"}});
    }
}

void ChoiceCheck::note(const std::string& when, const std::vector<Violation>& violations) {
    for (const Violation& violation : violations) {
        Found entry{when, violation, nullptr};
        trace_.push_back("  ! " + violation.invariant + ": " + violation.detail);
        for (const KnownOpenChoiceFault& known : knownOpenChoiceFaults()) {
            if (violation.invariant == known.invariant && (!*known.trait || traits_.count(known.trait))) {
                entry.known = &known;
                break;
            }
        }
        found_.push_back(entry);
    }
}

bool ChoiceCheck::hasNewFault() const {
    return std::any_of(found_.begin(), found_.end(), [](const Found& found) { return !found.known; });
}

std::string ChoiceCheck::report() const {
    std::ostringstream out;
    out << "traits:";
    for (const std::string& trait : traits_)
        out << " [" << trait << "]";
    out << "\nsteps:\n";
    for (const std::string& step : trace_)
        out << "  " << step << "\n";
    out << "found:\n";
    for (const Found& found : found_) {
        out << "  " << found.when << ": " << found.violation.invariant << ": " << found.violation.detail
            << (found.known ? std::string(" (known: ") + found.known->cause + ")" : std::string()) << "\n";
    }
    return out.str();
}

void ChoiceCheck::exitNow() {
    traits_.insert("exit");
    if (stopped_ && stopped_->status().state != Music::SyncServiceOperation::Finished)
        traits_.insert("exit before a stopped upload ended");
    if (stopped_ && stoppedNewUpload_)
        traits_.insert("exit after a new upload stopped");
    stopped_.reset();
    trace_.push_back("exit while the watch holds request " + std::to_string(watch_.requestCount()) +
                     ", the sync told: " + joined(recorder_.events()));
    exitProgram();
}

}  // namespace choicecheck
