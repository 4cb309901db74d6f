// The random cases of the check: the clicks, the exits against a click's
// settings write or the watch's requests, another computer's changes and the
// watch's faults, drawn from one seed.
#include "tests/music/context/ChoiceCheck.h"

#include "music/context/MVPlaylistSyncStatus.h"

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
    }
    traits_.insert("exit " + when);
    trace_.push_back("exit " + when);
    // A click that never reached the disk is undone: the restart shows the
    // choice as it was before it, whole.
    const std::string expected = cut == CutWrite::AfterTheWrite ? storedChoice() : storedBefore;
    if (cut != CutWrite::AfterTheWrite)
        model_ = beforeClick;
    ASSERT_NO_FATAL_FAILURE(exitWithCutWrite(cut, cutAt));
    // The start reads the stored choice, and a file a cut write left beside
    // the settings is none of it; nothing is written back.
    if (storedChoice() != expected)
        note("restart after an exit " + when,
             {{"stored choice", "reads " + std::to_string(storedChoice().size()) + " bytes, stored " +
                                    std::to_string(expected.size())}});
    checkRestart("restart after an exit " + when);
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
    std::set<std::string> first;
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        if (random() % 2 == 0)
            first.insert(playlist.name);
    }
    ASSERT_NO_FATAL_FAILURE(startWith(first));
    if (!first.empty() && random() % 2 == 0)
        addOtherComputersCopy(*std::next(first.begin(), long(random() % first.size())));
    const int steps = 2 + int(random() % 3);
    for (int step = 0; step < steps; ++step) {
        ASSERT_NO_FATAL_FAILURE(randomClicks(random));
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
        if (faulted) {
            std::string text;
            for (int answer : answers)
                text += std::to_string(answer) + " ";
            trace_.push_back("the watch answers: " + text);
            traits_.insert("faults");
        }
        const bool hold = random() % 2 == 0;
        if (hold)
            trace_.push_back("the watch holds request " + std::to_string(answered + 1) + " of the run");
        queueAnswers(answers, hold);
        checkedRun(hold ? randomFreeze(random, 1) : AtFreeze(), faulted);
        if (HasFatalFailure())
            return;
    }
    ASSERT_NO_FATAL_FAILURE(checkHealthyEnd());
}

}  // namespace choicecheck
