#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/PlaylistIdentity.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "tests/peers/InMemoryWatch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace librarycheck {

// Every choice a case makes, read from bytes one at a time: the same bytes
// make the same case. Once they run out, the choices come from a generator
// seeded with the bytes, so that a short fuzz input still makes a whole case
// with its faults, and steers which.
class Choices {
public:
    explicit Choices(std::string bytes);
    // Bytes drawn from a generator seeded with the seed.
    static Choices fromSeed(uint64_t seed);

    // A number from 0 to n - 1.
    int below(int n);
    // True in `in` of `of` cases.
    bool chance(int in, int of);
    // Choices of their own, from the same bytes and the salt, which leave
    // these as they are: a generator that draws from them changes no case
    // made before it came.
    Choices aside(const std::string& salt) const;

private:
    Choices(std::string bytes, uint64_t seed);

    std::string bytes_;
    size_t next_ = 0;
    std::mt19937_64 generator_;
};

// A playlist of the user, and where the case puts it on the watch.
struct PlaylistSpec {
    enum class IdentityKind { Valid, EmptyDevice, Missing };

    std::string name;
    // The name the watch's copy bears: another one when the user renamed
    // the playlist since it was last sent.
    std::string watchName;
    std::string folder;  // "/personal/<name>"
    Music::PlaylistIdentity identity;
    IdentityKind identityKind = IdentityKind::Valid;
    // The user's tracks, by key; the file of a copy on the watch may list
    // fewer (listed), and tracks the user has since removed (after those).
    std::vector<std::string> keys;
    std::vector<std::string> listed;
    // Keys whose audio file the watch lacks although the file lists them.
    std::set<std::string> missingAudio;
    // On the watch with a playlist file; else a playlist the user adds,
    // perhaps partly sent already (its audio on the watch, in the record).
    bool onWatch = true;
    // A second copy of an earlier playlist's identity, in a folder of its own.
    bool duplicate = false;
    // Sent by another computer to the same watch: never this user's to
    // tick or untick.
    bool otherComputer = false;
    // Named by the master playlist, and how its entry is spelt.
    // Deeper: a location below the playlist file ("f1/playlist.jspf/x"),
    // which names no playlist.
    enum class Entry { Plain, None, DoubleSlash, UpperCase, PlainAndDoubleSlash, PlainAndUpperCase, Deeper };
    Entry entry = Entry::Plain;
};

// What of the case's world outlasts a single request: a fault the watch
// answers at every request for one path, during the faulty runs only (it
// ends) or for good; a folder whose playlist file no version of the program
// reads; bodies of other shapes served for the library's documents; and the
// notes and the record of uploads damaged while the program is not running.
struct World {
    enum class Lasting { None, RefusedDelete, RefusedListing, MissingListing, RootAndMaster404 };
    Lasting lasting = Lasting::None;
    // The file or folder it answers for: an audio file whose delete (and its
    // folders') is refused, a folder whose listing is.
    std::string path;
    // Through the healthy run too; else it ends with the faulty runs. The
    // root and master's 404 answer the one run after the damage alone.
    bool forGood = false;
    // "/personal/elsewhere": a folder of another program's, whose playlist
    // file has this body, of a form no version reads; empty: none.
    std::string unreadableBody;
    // The faults may answer a GET of a library document with a body of
    // another shape: a value of the wrong type at a key, keys missing or
    // added, deep nesting, another format.
    bool oddBodies = false;
    enum class Damage { None, Lost, Emptied, Cut, Garbled };
    Damage notes = Damage::None;
    Damage record = Damage::None;
    // The run before which the program restarts with the damaged files:
    // 2 the second faulty run, 3 the healthy run; 0 none.
    int damagedBefore = 0;
    // The faulty run (1 or 2; 0 none) whose first reading is served every
    // playlist file as a playlist without a track: a watch misread whole.
    int emptiedIn = 0;

    bool lastsForGood() const { return forGood || !unreadableBody.empty(); }
    std::string describe() const;
};

// The folder of the playlist file no version reads.
extern const std::string kElsewhere;

// One generated library on the watch and the user's choice.
struct LibraryCase {
    std::vector<PlaylistSpec> playlists;
    // Identities the user keeps or adds (valid ones only); every other valid
    // identity on the watch is unticked.
    std::set<std::string> chosen;
    std::set<std::string> unticked;
    bool foldCase = false;
    // A master entry naming a folder the watch lacks; no master at all; an
    // all-tracks file that names only some of the playlists, or none.
    bool extraEntry = false;
    bool masterMissing = false;
    int allTracks = 0;  // 0 agrees, 1 stale, 2 missing
    std::vector<std::string> strays;
    // In 16ths: how often a request of the faulty run is answered with a fault.
    int faultRate = 0;
    // Faulty runs before the healthy one: one or two.
    int faultyRuns = 1;
    // The order of the listings' children: 0 the paths' byte order, 1 each
    // folder's playlist file first, 2 the byte order reversed.
    int listingOrder = 0;
    // The listings go through the program's own reader as the watch's
    // multistatus text, their paths percent-encoded.
    bool throughTheReader = false;
    // Some uploads are in the record as an older program wrote them.
    bool olderRecord = false;
    // The healthy run's library is handed the copies the screens were last
    // shown.
    bool lastShown = false;
    // A playlist file whose every write the watch refuses until the healthy
    // run (one it holds open): a copy listing files the watch lacks then
    // stays as it is, and the merge and the verdict weigh it so.
    std::string lockedFile;
    World world;

    std::string describe() const;
};

// The bytes of a track's audio file.
std::string audioOf(const std::string& key);
std::string audioPath(const std::string& folder, const std::string& key);

LibraryCase makeCase(Choices& choices);
// Draws the world of a made case from choices of its own: the cases made
// before it came keep their libraries, faults and runs.
void makeWorld(Choices choices, LibraryCase& library);
// Puts what the world adds on the watch: the folder no version reads.
void placeWorld(const LibraryCase& library, testpeers::InMemoryWatch& watch);
// A library document's body of another shape, the form drawn from `form`:
// below kUnreadableForms, one no version reads as a playlist; above, the
// document itself reshaped at one key.
constexpr int kUnreadableForms = 12;
constexpr int kOddForms = 16;
std::string oddBody(int form, const std::string& document);
// Damages the file as the world says; a file lost is removed.
void damageFile(const std::string& path, World::Damage damage);

// The world's lasting fault, answered before the random ones while it lasts.
class LastingFault {
public:
    explicit LastingFault(const LibraryCase& library) : library_(library) {}
    // Whether it answers in the phase: the reading is 0, the faulty runs 1
    // and 2, the healthy run 3.
    void startPhase(int phase);
    std::optional<testpeers::InMemoryWatch::Answer> answer(const testpeers::InMemoryWatch::Request& request);
    const std::vector<std::string>& answered() const { return answered_; }
    // The requests it answered, by their index on the watch.
    const std::set<size_t>& faulted() const { return faulted_; }

private:
    bool concerns(const std::string& path, bool ancestors) const;
    std::optional<testpeers::InMemoryWatch::Answer> noted(const testpeers::InMemoryWatch::Request& request,
                                                          const testpeers::InMemoryWatch::Answer& answer,
                                                          const std::string& kind);

    const LibraryCase& library_;
    bool active_ = false;
    bool emptying_ = false;
    std::vector<std::string> answered_;
    std::set<size_t> faulted_;
};

// The playlist as the user's computer has it: every key in the folder.
std::shared_ptr<const Music::RemotePlaylist> userPlaylist(const PlaylistSpec& spec, const std::string& folder,
                                                          const std::vector<std::string>& keys);
// The playlist as the user's computer holds it, every track read: what a
// run's verdict weighs the watch's copy against.
std::shared_ptr<const Music::LocalPlaylist> localPlaylist(const PlaylistSpec& spec);
Music::UploadRecord::Upload uploadOf(const PlaylistSpec& spec, const std::string& folder, const std::string& key);

// Puts the case's library on the watch and its earlier uploads in the record;
// with olderRecord, recordPath is the record's file, some of whose lines are
// then written as an older program wrote them.
void placeOnWatch(const LibraryCase& library, testpeers::InMemoryWatch& watch, Music::UploadRecord& record,
                  const std::string& recordPath = std::string());
// The options of the case's watch and its order of listings.
testpeers::InMemoryWatch::Options watchOptions(const LibraryCase& library);
testpeers::InMemoryWatch::ListingOrder listingOrderOf(const LibraryCase& library);

// The faults of a run: each request reaching the watch draws whether, and
// how, it fails. What each answered is noted, one line a fault.
class RandomFaults {
public:
    // Every PUT of the locked file (spelt in any case) is refused with 403.
    // With oddBodies, some faults of a library document's GET serve it
    // reshaped (oddBody).
    RandomFaults(Choices& choices, int rate, const std::string& lockedFile = std::string(), bool oddBodies = false);
    std::optional<testpeers::InMemoryWatch::Answer> answer(const testpeers::InMemoryWatch::Request& request);
    const std::vector<std::string>& answered() const { return answered_; }
    // Starts a phase of the run in what was answered.
    void startPhase(const std::string& phase);
    // The folders whose listing left out a child that is there: what the
    // library saw of them is a lie it cannot tell from the truth. Forgotten
    // at each phase.
    const std::set<std::string>& misListed() const { return misListed_; }
    // The bytes of the files the phase's listings showed that are not there.
    // A delete of one answers 404 against the listing, and the library
    // counts it as still there: the reservation may hold this much more
    // than the watch.
    uint64_t ghostBytes() const { return ghostBytes_; }
    // The same since the case began: a folder a later phase cannot read is
    // counted by the last listing of it, ghosts included.
    uint64_t ghostBytesOfTheCase() const { return ghostBytesOfTheCase_; }
    // Kinds of faults answered: "403 PROPFIND", "lost GET", "ghost PROPFIND"...
    const std::set<std::string>& kinds() const { return kinds_; }
    // The requests answered with a fault, by their index on the watch.
    const std::set<size_t>& faulted() const { return faulted_; }

private:
    // The fault drawn for a request, if any.
    std::optional<testpeers::InMemoryWatch::Answer> drawn(const testpeers::InMemoryWatch::Request& request);
    std::optional<testpeers::InMemoryWatch::Answer> noted(const testpeers::InMemoryWatch::Request& request,
                                                          const std::string& kind,
                                                          const testpeers::InMemoryWatch::Answer& answer);

    Choices& choices_;
    // The choices of the faults added since the first cases were named,
    // which leave those cases as they were.
    Choices added_;
    Choices stored_;
    int rate_;
    std::string lockedFile_;
    bool oddBodies_ = false;
    std::vector<std::string> answered_;
    std::set<std::string> kinds_;
    std::set<size_t> faulted_;
    std::set<std::string> misListed_;
    uint64_t ghostBytes_ = 0;
    uint64_t ghostBytesOfTheCase_ = 0;
};

}  // namespace librarycheck
