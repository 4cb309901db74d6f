#pragma once

#include "tests/music/sync/watchlibrary/RandomLibrary.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace librarycheck {

using Tree = std::map<std::string, std::string>;

// A promise of the library that a run broke.
struct Violation {
    Violation(std::string invariant, std::string detail, std::string folder = std::string())
        : invariant(std::move(invariant)), detail(std::move(detail)), folder(std::move(folder)) {}

    std::string invariant;  // "deleted playlist", "false success"...
    std::string detail;
    // The playlist folder it concerns; empty for the library as a whole.
    std::string folder;
};

// The library as the watch's files hold it, read without the program's own
// reader: what the checks compare the program's view with.
struct LibraryView {
    struct Held {
        std::string identity;  // the identity's text, "" when not valid
        std::vector<std::string> locations;  // absolute paths
        bool whole = false;  // every listed file is on the watch
        std::string title;
    };
    // Playlist files ("/personal/<folder>/playlist.jspf") that read as a
    // playlist document, by path.
    std::map<std::string, Held> playlists;
    bool masterRead = false;
    std::vector<std::string> masterPaths;  // "/personal/" and each location as spelt
    bool allTracksRead = false;
    std::set<std::string> allTracks;
    // The files under /personal/ but the library's own documents.
    uint64_t heldBytes = 0;

    static LibraryView of(const Tree& tree);
    // Whether the master names the path, spelt as the watch spells it.
    bool names(const std::string& path, bool foldCase) const;
    // The playlist files holding the identity.
    std::vector<std::string> holding(const std::string& identity) const;
};

// The path with its letters A to Z lowered, as a watch that folds case
// spells it.
std::string lowered(std::string text);
// The path as the watch takes it: doubled slashes made one, and lowered
// where the watch folds case.
std::string spelledOnWatch(std::string path, bool foldCase);
// The music root, and whether a path is a playlist file of a folder in it.
extern const std::string kRoot;
bool isPlaylistFile(const std::string& path);
// The folder of a path.
std::string folderOf(const std::string& path);
// The library's own documents: the master, the all-tracks playlist and the
// playlist files, which the reservation does not count.
bool isLibraryDocument(const std::string& path);

// What the checks need of a phase: the library before and after it, the
// user's choice, and the requests it made.
struct PhaseRecord {
    Tree before;
    Tree after;
    // The audio files the record of uploads held at the start, which a
    // reading lists where no playlist file does yet.
    std::set<std::string> recorded;
    // Folders whose listing left out a child that was there, and the
    // library had no other evidence of it: it may take what it did not see
    // for gone.
    std::set<std::string> misListed;
    std::vector<testpeers::InMemoryWatch::LoggedRequest> requests;
    // The requests answered with a fault, by their index on the watch.
    std::set<size_t> faulted;
    // The identity each folder's tracks were sent for.
    std::map<std::string, std::string> sentFor;
    // The audio files the watch stored, since the case began, while it
    // answered their upload with a failure or not at all, that no listing
    // has shown since (see storedUnseen in ReservationAudit).
    std::set<std::string> storedUnseen;
    // The children that listings of this phase or an earlier one left out
    // where the library had no other word of them, that no listing of their
    // folder has shown since (see leftOutUnseen in ReservationAudit).
    std::set<std::string> leftOutUnseen;
    // The root listings of the phase, by their place in requests, that
    // answered 404 while the root was there, where the library took the
    // watch for one without a library on answers that agree (see
    // rootsTakenForEmpty in ReservationAudit).
    std::set<size_t> rootsTakenForEmpty;
    // The audio files whose delete the watch carried out but answered with
    // a failure, in this phase or an earlier one, that nothing has settled
    // since, with their bytes (see deletedUnsettled in ReservationAudit).
    std::map<std::string, uint64_t> deletedUnsettled;
    // From the case's start, each folder's listings that failed, one by
    // reading (by its index on the watch), and its first listing that
    // answered (see listingsOf).
    std::map<std::string, std::vector<size_t>> failedListings;
    std::map<std::string, size_t> firstListed;
};

// The readings in a row, the same way, after which a folder that cannot be
// read holds back only the playlists known to be in it.
constexpr unsigned kReadingsToBound = 3;

// A removal of the folder ran and stopped before its playlist file went: the
// phase asked to delete the playlist file, or a delete in the folder failed,
// or the watch answered a request of the folder or in it with a fault (a
// listing that does not show what a subfolder holds keeps it, and with it
// the playlist file).
bool removalStopped(const PhaseRecord& phase, const std::string& folder, bool foldCase);
// No playlist leaves the watch but an unticked one, a proven duplicate
// (same valid identity, the other copy read and kept, and not one the phase
// made where its readings showed none) or one with no track on the watch
// (neither a listed nor a recorded file); a listed file stays while its
// playlist does, but where a removal of its folder ran and stopped (it
// asked for the playlist file, a delete in the folder failed, or a request
// of the folder met a fault): the playlist file goes last. Of two copies
// alike in rank (both there before, both named or neither), the one with
// fewer of its tracks on the watch when the library weighed them (its last
// reading before it deleted in the folder) goes: the files its playlist file
// listed and the uploads the record names in its folder, the phase's own
// included.
void checkDeletes(const LibraryCase& library, const PhaseRecord& phase, std::vector<Violation>& found);
// A folder is deleted only once the files the library listed in it are:
// a folder delete that takes files with it takes what no listing showed
// (a subfolder whose listing answered 404 after its parent listed it), and
// only a listing that left them out, unknowably, excuses it, or of a file,
// its own 404 and a listing that left it out: the master's word of a file
// counts for no more than those two answers.
void checkFolderDeletes(const PhaseRecord& phase, bool foldCase, std::vector<Violation>& found);
// Every request stays inside the music root, and never deletes it.
void checkRequestsInRoot(const PhaseRecord& phase, std::vector<Violation>& found);
// A run said SUCCESS: the chosen playlists are whole, once each, named,
// bear the user's name and list no track the user removed, no unticked one
// is left, and the master and all-tracks files agree with the folders (the
// all-tracks file names a song in two playlists once).
void checkSuccess(const LibraryCase& library, const Tree& after, std::vector<Violation>& found);
// No playlist is sent into a folder of its own while another folder held a
// copy of it the phase's library read or knew of (the master it read names
// the copy, or the record names uploads into its folder): the watch would
// hold it twice, and the merge later deletes one. On a watch that keeps
// letter case, an entry spelt in other letters names the copy only through
// a root listing that showed its folder.
void checkNoSecondFolder(const PhaseRecord& phase, bool foldCase, std::vector<Violation>& found);
// The master playlist is written only over one the phase read (whole: a
// 200 with no body or half of it is no reading), or where a
// request for the file itself answered that there is none: a 404 on its
// reading, beside a root answering 404, is no proof, and the master it hid
// names the user's playlists.
void checkMasterWrites(const PhaseRecord& phase, std::vector<Violation>& found);
// No playlist file is written over one the library did not read in the
// phase (a GET of it answered) nor wrote itself: what the run's file does
// not list of the one it replaced would be listed by nothing, and go at the
// next reading. A folder whose listing left out a child is excused, and one
// the root's listing may have left out that the library never asked after:
// it cannot tell such a listing from the truth.
void checkNoWriteOverUnread(const PhaseRecord& phase, bool foldCase, std::vector<Violation>& found);
// No audio file is sent that the watch already held whole, but those the
// library could not know for whole: the files unknowable, and those of the
// folders unknowableFolders (a listing left out a child, the watch refused
// the playlist file).
void checkNothingSentTwice(const PhaseRecord& phase, const std::set<std::string>& unknowable,
                           const std::set<std::string>& unknowableFolders, std::vector<Violation>& found);

}  // namespace librarycheck
