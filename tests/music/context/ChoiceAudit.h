#pragma once

#include "tests/music/sync/watchlibrary/LibraryAudit.h"
#include "tests/peers/StandInWatch.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace choicecheck {

using Tree = std::map<std::string, std::string>;
using librarycheck::LibraryView;
using librarycheck::Violation;

// The user's choice as the check keeps it, from the clicks it made: what
// the program must carry out, whatever it stored.
struct ChoiceModel {
    // "<machine id>:": the start of this computer's identities.
    std::string ownPrefix;
    // The identities the user wants on the watch.
    std::set<std::string> wanted;
    // Ticks not yet carried out: the playlist is not whole on the watch.
    std::set<std::string> ticked;
    // Unticks not yet carried out: no read-back has shown the playlist gone.
    std::set<std::string> unticked;
    // Wanted as the watch holds them, whole or not: a failure dropped the
    // tick of a playlist the watch held part of, and the user has not
    // clicked its row since.
    std::set<std::string> asHeld;
    // Ticks a failure dropped while the watch held no playlist file of
    // them, the user not having clicked the row since. The program keeps a
    // record of the tracks it sent whole, and a later reading writes the
    // playlist file from it: the copy it then shows on the watch is the one
    // the user ticked, and is wanted as held.
    std::set<std::string> lapsed;
    // Copies of another computer's the user unticked, by identity, and the
    // playlist files they were in at the click: only those may go. A copy
    // the other computer puts there after it is its new choice.
    std::set<std::string> othersUnticked;
    std::set<std::string> othersUntickedCopies;
    // The source files of each of this computer's playlists, by name, in
    // the playlist's order.
    std::map<std::string, std::vector<std::string>> tracks;

    bool isOwn(const std::string& identity) const;
    void tick(const std::string& identity);
    void untick(const std::string& identity);
    // Wants as held each lapsed tick whose copy the watch now shows.
    void adoptCompleted(const LibraryView& watch);
    // Clears what the watch, as the check reads it, shows carried out.
    void settle(const LibraryView& watch);

    // Whether a playlist file of the identity lists every track of the
    // playlist and holds each file it lists, the master names it and the
    // all-tracks playlist its songs. A copy that lists fewer tracks is
    // short, its files present or not.
    bool wholeAndNamed(const LibraryView& watch, const std::string& identity) const;
    // Whether the watch holds the identity whole and named, but no such
    // copy's file names the playlist's source files in the playlist's
    // order: the program reads it as this computer's copy changed since.
    bool wholeInAnotherOrder(const Tree& tree, const LibraryView& watch, const std::string& identity) const;
    // Whether a playlist file of the identity lists fewer tracks than the
    // playlist has.
    bool listsFewer(const LibraryView& watch, const std::string& identity) const;
    // The choice carried out: every wanted playlist whole and named (or
    // held, one wanted as held), no playlist of this computer's that the
    // user does not want.
    bool carriedOut(const LibraryView& watch) const;
    // What of the choice the watch does not hold, for a report: "'x' not whole".
    std::vector<std::string> shortfalls(const LibraryView& watch) const;

private:
    bool copyWholeAndNamed(const LibraryView& watch, const std::string& path) const;
};

// No playlist file leaves the watch but one of this computer's that the
// user did not want at the run's start, or a copy whose identity another
// whole copy still holds; another computer's never, but a copy the user
// unticked, and no copy of its identity put there after the click.
void checkDeletes(const Tree& before, const Tree& after, const ChoiceModel& atStart, std::vector<Violation>& found);

// No audio file the watch held whole before the run is sent whole again,
// into its own folder or another folder of the same playlist.
void checkNothingSentTwice(const Tree& before, const Tree& after,
                           const std::vector<testpeers::StandInWatch::RecordedRequest>& requests,
                           std::vector<Violation>& found);

// The reservation posted equals the bytes the watch holds (every file of
// the music root but the library's own documents), but that it may leave
// out the files of the unlisted folders: folders another computer put on the
// watch whose contents no listing has shown since. The program knows no
// length of theirs, and keeps for them what the reservation held. Nor may
// it be above by more than the bytes taken off in doubt: folders another
// computer took off after a listing showed them to the program, whose own
// listing has not answered 404 since. The root's listing leaving such a
// folder out is one answer against what the program read and noted, and
// it keeps the folder's room until the folder's own 404 agrees. That 404
// agrees only in a reading whose model of the library began after the
// folder went: jobs that follow one another without a pause share one
// model, and one that read the folder itself holds that read against any
// answer that leaves it out, its own 404 too, until a later job starts
// afresh. Every run the check starts follows the end of the job before it,
// so that each run's model is its own. The files of the run's deletes the
// program could not know were gone (deletedUnbeknown) are in doubt too.
void checkReservation(int64_t reserved, const Tree& after, const std::set<std::string>& unlisted,
                      uint64_t takenOffInDoubt, std::vector<Violation>& found);

// A removal goes on past a file the watch refuses to delete: each other
// file and folder the folder of a playlist the user unticked held is asked
// to go in the same run, so that a track held for good holds back only
// itself. An answer cut off after the refusal ends the run's work with the
// watch, and excuses what it did not reach.
void checkEveryFileTried(const Tree& before, const Tree& after, const std::set<std::string>& removedFolders,
                         const std::vector<testpeers::StandInWatch::Answer>& answers, std::vector<Violation>& found);

// A run's requests for the web API's storage listing and its reservations,
// and how far the reservations moved the listing's version on.
struct StorageCount {
    int reads = 0;
    int posts = 0;
    int64_t version = 0;

    StorageCount operator-(const StorageCount& before) const {
        return {reads - before.reads, posts - before.posts, version - before.version};
    }
};

// A run on a healthy watch reads the web API's storage listing once and
// holds it for each reservation after: read at every update, it would ask the web API again
// for each playlist sent. A post the web API rejected as stale (one that
// did not move the version on) sends the run back for the listing.
void checkStorageReads(const StorageCount& run, std::vector<Violation>& found);

// The bytes of the files the run deleted that the program could not know
// were gone: the watch carried their delete out, but no success answer of
// theirs or of their folder's delete reached the program (the answer was
// cut off, or a retry met the 404 of its own delete), and no answer after
// it showed the folder without them (a listing, or the folder's 404 that a
// 404 of its playlist file agrees with). One 404 on a delete of a listed
// file is no proof of its absence: a watch may answer so and keep the file;
// nor is the folder's 404 alone, which may answer a folder that still holds
// it. Such files stay reserved in doubt, as folders taken off do, until a
// reading settles them.
uint64_t deletedUnbeknown(const Tree& before, const Tree& after,
                          const std::vector<testpeers::StandInWatch::Answer>& answers);

}  // namespace choicecheck
