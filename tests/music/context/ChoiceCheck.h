#pragma once

#include "tests/music/context/ChoiceProgram.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Music {
struct DeviceData;
class SyncServiceOperation;
}

namespace choicecheck {

// A fault of the program that the check can still find, until it is fixed:
// a violation of the invariant in a case that has the trait is not counted
// as new.
struct KnownOpenChoiceFault {
    const char* invariant;
    const char* trait;  // empty: any case
    const char* cause;
};
const std::vector<KnownOpenChoiceFault>& knownOpenChoiceFaults();

// The user's clicks, exits and the watch's faults against the program, with
// the invariants checked after every run and every restart.
class ChoiceCheck : public ChoiceProgram {
protected:
    struct Found {
        std::string when;
        Violation violation;
        const KnownOpenChoiceFault* known = nullptr;
    };

    // The playlists the case starts with on the watch, sent by a healthy run.
    void startWith(const std::set<std::string>& names);
    // A copy of this computer's playlist on the watch, made another
    // computer's: its own folder, identity and master entry.
    void addOtherComputersCopy(const std::string& name);
    // Another computer takes one of its playlists off the watch.
    void dropOtherComputersPlaylist(int which);
    // The user unticks the row of one of another computer's copies.
    void untickOtherComputersCopy(int which);
    // Another computer sends again, into the same folder or elsewhere into
    // one of its own, a copy the user unticked and the watch no longer holds;
    // false when there is none.
    bool putBackOtherComputersCopy(bool elsewhere = false);
    // The program ends as a run ends, before any reading shows a copy of
    // another computer's that the user unticked gone, and that computer
    // sends it again meanwhile into a folder of its own; false when there is
    // no such copy, and the program goes on.
    bool exitAsAnUntickedCopyIsSentAgain();

    // The user's choice stored as an earlier version stored it, an untick
    // among it: the ticks in the choice's value, the unticks in a value of
    // their own. The program starts again with it.
    void storeInTheEarlierForm(std::mt19937_64& draw, const std::set<std::string>& onTheWatch);
    // The settings file is at its bound, and the settings refuse the write
    // of a click that makes the choice longer; the program ends before any
    // run, and the user makes room meanwhile.
    void clickIntoFullSettings(std::mt19937_64& draw);

    // The row's check button, and what the user meant by it.
    bool clickRow(const std::string& name);
    // The user stops the upload under way, which unticks it.
    bool cancelUpload();
    // The program ends while the watch holds a request.
    void exitNow();
    // The program ends between runs at the cut of the last click's settings
    // write. beforeClick and storedBefore are the choice and its stored
    // value before that click, which are the user's again unless the write
    // went through.
    void exitAgainstTheWrite(CutWrite cut, uint64_t cutAt, const ChoiceModel& beforeClick,
                             const std::string& storedBefore);

    // When the last start wrote the settings, the program ends just after
    // one of those writes, drawn, and starts again: the choice it then
    // restores is the one the start before restored.
    void exitDuringTheRestore(const std::string& when);

    // A run of the sync, its faults queued, the invariants checked after it
    // (and after the restart, for an exit). atEnd comes after a run that
    // ended, before anything reads the watch again: an exit there, say.
    RunEnd checkedRun(const AtFreeze& atFreeze = nullptr, bool faulted = false,
                      const std::function<void()>& atEnd = nullptr);
    // An exit after a restart: the stored choice and the rows.
    void checkRestart(const std::string& when);
    // The last run: healthy, and it carries the choice out.
    void checkHealthyEnd();

    // The seeded random case.
    void randomCase(uint64_t seed);

    void note(const std::string& when, const std::vector<Violation>& violations);
    bool hasNewFault() const;
    std::string report() const;

    ChoiceModel model_;
    // Draws the exits among the settings writes of a click or a start. The
    // program writes a click once and a start never, so that a seed meets
    // these draws only where the program writes more often.
    std::mt19937_64 cuts_;
    std::set<std::string> traits_;
    std::vector<std::string> trace_;
    std::vector<Found> found_;
    std::vector<std::string> otherFolders_;
    // The copy each of another computer's folders holds, as it was put:
    // its identity, its files and its master entry.
    struct OtherCopy {
        std::string identity;
        Tree files;
        std::string entry;
    };
    std::map<std::string, OtherCopy> otherCopies_;
    // A folder of the user's playlist whose listing the watch refuses at
    // every run and every start until the healthy end; empty: none.
    std::string refusedFolder_;
    // Queues the refused folder's listings for the requests to come.
    void refuseTheFolder();
    // A track of the user's playlist whose delete the watch refuses at every
    // run until the healthy end; empty: none.
    std::string refusedFile_;
    // Draws the refused track among those of the playlist's copy.
    void refuseATrack(const std::string& name, uint64_t which);
    // Queues the refused track's deletes for the requests to come.
    void refuseTheFile();
    // The settings refuse the choice's write: the click is not stored.
    bool settingsFull_ = false;
    // How many copies other computers have put, for a new name for each:
    // a name taken from the folders left would be one still on the watch
    // after another was taken off.
    int otherCopiesPut_ = 0;
    // For each folder of another computer's, the listings the watch had
    // answered when it was put there: only one after that shows the program
    // what the folder holds.
    std::map<std::string, size_t> listingsBefore_;
    // Another computer's folders taken off the watch after a listing showed
    // them: the bytes of their files, and the 404 answers to folder
    // listings the watch had given by then.
    struct TakenOff {
        uint64_t bytes = 0;
        size_t missingBefore = 0;
    };
    std::map<std::string, TakenOff> takenOff_;
    // Folders whose removal stopped with the playlist file kept, and the
    // bytes of their deletes the program could not know were carried out:
    // a later run that cannot read the watch keeps them reserved, as the
    // library keeps in-doubt bytes, until a run succeeds (its reading
    // settled them) or an answer after answersBefore shows the folder gone.
    struct KeptInDoubt {
        uint64_t bytes = 0;
        size_t answersBefore = 0;
    };
    std::map<std::string, KeptInDoubt> keptInDoubt_;
    // The last run that started failed, and the program may reset the
    // ticks that were pending at its end; a tick clicked since is the
    // user's new choice, which no earlier failure may take back.
    std::set<std::string> resettable_;
    // The program's last reading of the watch met faults: it may still
    // doubt what the watch holds.
    bool readingFaulted_ = false;
    // The folders, still on the watch, whose listing the watch answered 404
    // in the last run that started.
    std::set<std::string> contradictedFolders_;
    // The upload the user stopped last.
    std::shared_ptr<Music::SyncServiceOperation> stopped_;
    // It was the first upload of its playlist: the watch held none of it.
    bool stoppedNewUpload_ = false;

private:
    void checkStoredAtTheClick(const std::string& name);
    void checkStoredChoice(const std::string& when, bool afterSuccess, bool afterFailure);
    void checkRows(const std::string& when, bool faulted);
    // The statuses a row of no pending choice shows for the copy the watch
    // holds of the playlist, or for its absence.
    std::set<int> rowOfTheCopyHeld(const Tree& tree, const LibraryView& view, const std::string& identity) const;
    // The program still holds its copy of the playlist in such a folder.
    bool keptInContradictedFolder(const Music::DeviceData& data, const std::string& identity) const;
    // Another computer's folders whose contents no listing has shown since
    // they were put there.
    std::set<std::string> unlistedFolders() const;
    // The bytes of the folders taken off that the program has no agreeing
    // evidence of: no listing of the folder itself answered 404 since.
    uint64_t takenOffInDoubt() const;
    // The bytes of keptInDoubt_ whose folder no answer has shown gone yet.
    uint64_t keptInDoubt(const std::vector<testpeers::StandInWatch::Answer>& answers) const;
    void noteKeptInDoubt(const Tree& before, const Tree& after,
                         const std::vector<testpeers::StandInWatch::Answer>& runAnswers,
                         const std::vector<testpeers::StandInWatch::Answer>& answers, bool success);
    std::string nameOf(const std::string& identity) const;
    void randomClicks(std::mt19937_64& random);
    AtFreeze randomFreeze(std::mt19937_64& random, int more);
};

}  // namespace choicecheck
