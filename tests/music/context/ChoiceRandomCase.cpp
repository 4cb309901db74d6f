// The random cases of the check: the clicks, the exits against a click's
// settings write or the watch's requests, another computer's changes, the
// settings' form and room, and the watch's faults, drawn from one seed.
#include "tests/music/context/ChoiceCheck.h"

#include "music/context/MVPlaylistSyncStatus.h"
#include "tests/peers/StandInWatch.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace choicecheck {

void ChoiceCheck::randomClicks(std::mt19937_64& random) {
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        if (random() % 3 != 0)
            continue;
        const int status = rowStatus(identityOf(playlist.name));
        // A tick taken back leaves a partial copy's fate open: not clicked.
        if (status == MVPlaylistSyncStatusQueued)
            continue;
        const std::string before = storedChoice();
        const ChoiceModel beforeClick = model_;
        if (!clickRow(playlist.name))
            continue;
        if (random() % 5 == 0 && storedChoice() != before) {
            const CutWrite cut = CutWrite(random() % 3);
            ASSERT_NO_FATAL_FAILURE(exitAgainstTheWrite(cut, random(), beforeClick, before));
        } else if (clickWrites() > 1 && cuts_() % 2 == 0) {
            ASSERT_NO_FATAL_FAILURE(exitAgainstTheWrite(CutWrite::BetweenTheWrites, cuts_(), beforeClick, before));
        }
    }
}

void ChoiceCheck::exitAgainstTheWrite(CutWrite cut, uint64_t cutAt, const ChoiceModel& beforeClick,
                                      const std::string& storedBefore) {
    std::string when;
    switch (cut) {
    case CutWrite::BeforeTheWrite:
        when = "between the click and its settings write";
        break;
    case CutWrite::MidFile:
        when = "in the middle of the click's settings write";
        break;
    case CutWrite::AfterTheWrite:
        when = "just after the click's settings write";
        break;
    case CutWrite::BetweenTheWrites:
        when = "between the click's settings writes";
        break;
    }
    traits_.insert("exit " + when);
    trace_.push_back("exit " + when);
    // A click that never reached the disk is undone: the restart shows the
    // choice as it was before it, whole.
    const std::string after = storedChoice();
    std::string expected = cut == CutWrite::AfterTheWrite ? after : storedBefore;
    if (cut != CutWrite::AfterTheWrite && cut != CutWrite::BetweenTheWrites)
        model_ = beforeClick;
    refuseTheFolder();
    ASSERT_NO_FATAL_FAILURE(exitWithCutWrite(cut, cutAt));
    // Each click is stored whole in one of its writes: an exit among them
    // leaves the choice before it or after it, and the user's before it is
    // then theirs again.
    if (cut == CutWrite::BetweenTheWrites) {
        expected = storedChoice() == storedBefore ? storedBefore : after;
        if (expected == storedBefore)
            model_ = beforeClick;
    }
    // The start reads the stored choice, and a file a cut write left beside
    // the settings is none of it; nothing is written back.
    if (storedChoice() != expected)
        note("restart after an exit " + when,
             {{"stored choice", "reads " + std::to_string(storedChoice().size()) + " bytes, stored " +
                                    std::to_string(expected.size())}});
    checkRestart("restart after an exit " + when);
}

void ChoiceCheck::refuseTheFolder() {
    if (refusedFolder_.empty())
        return;
    // More than any run or start asks for it.
    for (int i = 0; i < 8; ++i)
        watch_.failRequest("PROPFIND", refusedFolder_, 403);
}

void ChoiceCheck::refuseATrack(const std::string& name, uint64_t which) {
    const Tree tree = watchTree();
    const std::vector<std::string> held = LibraryView::of(tree).holding(identityOf(name));
    if (held.empty())
        return;
    const std::string folder = librarycheck::folderOf(held.front());
    if (folder == refusedFolder_)
        return;
    std::vector<std::string> tracks;
    for (const auto& node : tree) {
        if (librarycheck::folderOf(node.first) == folder && node.second != "<folder>" &&
            !librarycheck::isLibraryDocument(node.first))
            tracks.push_back(node.first);
    }
    // A track beside others: a removal has more to do than the refused one.
    if (tracks.size() < 2)
        return;
    refusedFile_ = tracks[which % tracks.size()];
    traits_.insert("track whose delete is refused until the end");
    trace_.push_back("the watch refuses every delete of " + refusedFile_ + " until the healthy end");
    // The user unticks the playlist: its removal meets the refusal.
    if (rowStatus(identityOf(name)) == MVPlaylistSyncStatusSynced)
        clickRow(name);
}

void ChoiceCheck::refuseTheFile() {
    if (refusedFile_.empty())
        return;
    // More than any run asks for it.
    for (int i = 0; i < 8; ++i)
        watch_.failRequest("DELETE", refusedFile_, 403);
}

ChoiceProgram::AtFreeze ChoiceCheck::randomFreeze(std::mt19937_64& random, int more) {
    return [this, &random, more]() mutable {
        const bool stopped = random() % 3 != 0 && cancelUpload();
        if (stopped && more > 0 && random() % 2 == 0) {
            // The exit comes later, during the stopped upload's clean-up.
            --more;
            const int later = int(random() % 6);
            trace_.push_back("hold the watch again after " + std::to_string(later) + " requests");
            queueAnswers(std::vector<int>(size_t(later), 0), true);
            return;
        }
        exitNow();
    };
}

void ChoiceCheck::randomCase(uint64_t seed) {
    std::mt19937_64 random(seed);
    cuts_.seed(seed ^ 0xc075e771e5ULL);
    std::set<std::string> first;
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        if (random() % 2 == 0)
            first.insert(playlist.name);
    }
    ASSERT_NO_FATAL_FAILURE(startWith(first));
    if (!first.empty() && random() % 2 == 0)
        addOtherComputersCopy(*std::next(first.begin(), long(random() % first.size())));
    // The world's draws come from a generator of their own, so that the
    // clicks, exits and faults of a seed stay as they were drawn; so do the
    // settings' and the refused track's, drawn since.
    std::mt19937_64 world(seed ^ 0x5eed0f3011d5ULL);
    std::mt19937_64 more(seed ^ 0x5e771e65f11eULL);
    if (more() % 4 == 0) {
        ASSERT_NO_FATAL_FAILURE(storeInTheEarlierForm(more, first));
        // The first write of the choice in the one value may be refused:
        // the earlier version's unticks are then still where it put them.
        if (more() % 2 == 0) {
            ASSERT_NO_FATAL_FAILURE(clickIntoFullSettings(more));
        }
    }
    // A folder of the user's whose listing the watch refuses at every run
    // until the healthy end: the runs then hold no request for an exit.
    if (!first.empty() && world() % 4 == 0) {
        const std::vector<std::string> held =
            LibraryView::of(watchTree()).holding(identityOf(*std::next(first.begin(), long(world() % first.size()))));
        if (!held.empty()) {
            refusedFolder_ = librarycheck::folderOf(held.front());
            traits_.insert("folder refused until the end");
            trace_.push_back("the watch refuses every listing of " + refusedFolder_ + " until the healthy end");
        }
    }
    if (!first.empty() && more() % 3 == 0)
        refuseATrack(*std::next(first.begin(), long(more() % first.size())), more());
    // The user unticks another computer's copy, a run removes it,
    // and that computer sends it again: the next run keeps it.
    if (!otherFolders_.empty() && world() % 4 == 0) {
        untickOtherComputersCopy(0);
        const bool refused = !refusedFolder_.empty() || !refusedFile_.empty();
        refuseTheFolder();
        refuseTheFile();
        // Or the program ends as the removal ends, before any reading
        // shows the copy gone, and that computer sends it again meanwhile
        // into a folder of its own: the untick was for the copy before.
        const bool exitAtTheEnd = cuts_() % 2 == 0;
        bool exited = false;
        const RunEnd removal = checkedRun(nullptr, refused, [&] {
            if (exitAtTheEnd && !watchTree().count(otherFolders_.front()))
                exited = exitAsAnUntickedCopyIsSentAgain();
        });
        if (HasFatalFailure())
            return;
        if (removal.result == "SUCCESS" || exited) {
            if (!exited) {
                putBackOtherComputersCopy();
                // The next start of this computer, with no click.
                trace_.push_back("restart");
                refuseTheFolder();
                ASSERT_NO_FATAL_FAILURE(exitWithCutWrite(CutWrite::AfterTheWrite));
                checkRestart("restart after another computer sent its copy again");
            }
            refuseTheFolder();
            refuseTheFile();
            checkedRun(nullptr, refused);
            if (HasFatalFailure())
                return;
        }
    }
    const int steps = 2 + int(random() % 3);
    for (int step = 0; step < steps; ++step) {
        if (more() % 6 == 0) {
            ASSERT_NO_FATAL_FAILURE(clickIntoFullSettings(more));
        }
        ASSERT_NO_FATAL_FAILURE(randomClicks(random));
        if (world() % 2 == 0)
            untickOtherComputersCopy(int(world() % 4));
        if (world() % 4 != 0)
            putBackOtherComputersCopy();
        if (random() % 4 == 0) {
            const LibraryView view = LibraryView::of(watchTree());
            std::vector<std::string> own;
            for (const LocalPlaylistSpec& playlist : localPlaylists()) {
                if (model_.wholeAndNamed(view, identityOf(playlist.name)))
                    own.push_back(playlist.name);
            }
            if (!own.empty() && random() % 2 == 0)
                addOtherComputersCopy(own[random() % own.size()]);
            else
                dropOtherComputersPlaylist(int(random() % 4));
        }
        // The watch's answers to the run's first requests.
        static const int kFaults[] = {403, 404, 500, 503, 507, -1};
        const int rate = int(random() % 4);  // in eighths: none, 1/8, 2/8, 3/8
        const int answered = 4 + int(random() % 30);
        std::vector<int> answers;
        bool faulted = false;
        for (int i = 0; i < answered; ++i) {
            const bool fault = int(random() % 8) < rate;
            answers.push_back(fault ? kFaults[random() % 6] : 0);
            faulted = faulted || fault;
        }
        // Half the runs while a track's delete is refused meet no other
        // fault: the removal then goes as far as the watch lets it.
        if (!refusedFile_.empty() && more() % 2 == 0) {
            answers.clear();
            faulted = false;
        }
        if (faulted) {
            std::string text;
            for (int answer : answers)
                text += std::to_string(answer) + " ";
            trace_.push_back("the watch answers: " + text);
            traits_.insert("faults");
        }
        const bool hold = random() % 2 == 0 && refusedFolder_.empty() && refusedFile_.empty();
        if (hold)
            trace_.push_back("the watch holds request " + std::to_string(answered + 1) + " of the run");
        queueAnswers(answers, hold);
        // Faults a held request would wait behind: a write the watch
        // stores and answers with a failure, and the refused folder's
        // listings.
        if (!hold && world() % 3 == 0) {
            static const char* const kWrites[] = {"/personal/*/playlist.jspf", "/personal/*/*.sbc"};
            const char* path = kWrites[world() % 2];
            const auto kept = testpeers::StandInWatch::KeptCopy(world() % 4);
            watch_.failRequestAfterBody("PUT", path, 500, kept);
            trace_.push_back(std::string("the watch stores the first PUT of ") + path + " and answers 500 (kept " +
                             std::to_string(int(kept)) + ")");
            traits_.insert("write stored with a failure answer");
            faulted = true;
        }
        if (!refusedFolder_.empty()) {
            refuseTheFolder();
            faulted = true;
        }
        if (!refusedFile_.empty()) {
            refuseTheFile();
            faulted = true;
        }
        checkedRun(hold ? randomFreeze(random, 1) : AtFreeze(), faulted, [this] {
            if (cuts_() % 3 == 0)
                exitAsAnUntickedCopyIsSentAgain();
        });
        if (HasFatalFailure())
            return;
    }
    ASSERT_NO_FATAL_FAILURE(checkHealthyEnd());
}

}  // namespace choicecheck
