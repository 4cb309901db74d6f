/*
 * Judges a run of the program from outside, by comparing the watch's file tree before and after
 * it, and the requests and answers between, with a model of what the user chose. The clicks move
 * identities between the ChoiceModel's sets; adoptCompleted and settle then bring those sets in
 * line with a view of the watch, and shortfalls tells what is still undone. The check functions do
 * not depend on one another: each appends its violations to the caller's list and changes nothing
 * else. deletedUnbeknown reports nothing itself but counts bytes, which belong in the doubt that
 * checkReservation allows for.
 */
#include "tests/music/context/ChoiceAudit.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <memory>

namespace choicecheck {

namespace {

std::string folderOf(const std::string& path) {
    // A path without a slash comes back whole, since npos as a length takes everything.
    return path.substr(0, path.rfind('/'));
}

bool isAudioFile(const std::string& path) {
    // The length test comes first so that size() - 4 cannot wrap below zero; a bare ".sbc" has no
    // name before it and does not count.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".sbc") == 0;
}

// The request's path as the tree spells it: without the percent-encoding.
std::string decoded(const std::string& target) {
    std::string text;
    for (size_t i = 0; i < target.size(); ++i) {
        // A '%' with fewer than two characters after it stays as it is. In "a%20b" the digits at 2
        // and 3 become one space, and i skips them.
        if (target[i] == '%' && i + 2 < target.size()) {
            text += char(std::stoi(target.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += target[i];
        }
    }
    return text;
}

// The identity of the playlist whose file sits in the folder; empty for none.
std::string identityIn(const LibraryView& view, const std::string& folder) {
    const auto found = view.playlists.find(folder + "/playlist.jspf");
    return found == view.playlists.end() ? std::string() : found->second.identity;
}

std::string songOf(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    return path.substr(path.rfind('/') + 1);
}

// Whether the all-tracks playlist, where the watch has one, names the song
// of every file the copy lists: the watch shows no other copy whole.
bool songsNamed(const LibraryView& watch, const LibraryView::Held& held) {
    // With no all-tracks playlist read there is nothing to hold against the copy, so it passes.
    if (!watch.allTracksRead)
        return true;
    std::set<std::string> songs;
    for (const std::string& path : watch.allTracks)
        songs.insert(songOf(path));
    // Songs are matched by file name alone, so an all-tracks entry that points into another folder
    // still names the song.
    return std::all_of(held.locations.begin(), held.locations.end(),
                       [&](const std::string& location) { return songs.count(songOf(location)) != 0; });
}

// The source files a playlist file's entries name, by name, in its order:
// the order the program reads its entries in.
std::vector<std::string> sourcesOf(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    std::vector<std::string> sources;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors))
        return sources;
    const Json::Value& entries = document["playlist"]["identity"]["sourcetracks"];
    if (!entries.isArray())
        return sources;
    for (const Json::Value& entry : entries) {
        // An entry without a source still adds an empty name: left out, it would shift the ones
        // after it, and a list with a gap could pass for the right order.
        const std::string source = entry.isObject() ? entry["sourcepath"].asString() : std::string();
        sources.push_back(source.substr(source.rfind('/') + 1));
    }
    return sources;
}

}  // namespace

bool ChoiceModel::isOwn(const std::string& identity) const {
    // An empty ownPrefix would match every identity, so it has to be set before the first
    // question. With "7:", the identity "7:Rock" is own and "17:Rock" is not.
    return identity.compare(0, ownPrefix.size(), ownPrefix) == 0;
}

void ChoiceModel::tick(const std::string& identity) {
    // Leaving asHeld raises the demand: from now on a partial copy no longer satisfies the choice,
    // only one whole and named.
    asHeld.erase(identity);
    lapsed.erase(identity);
    wanted.insert(identity);
    ticked.insert(identity);
    unticked.erase(identity);
}

void ChoiceModel::untick(const std::string& identity) {
    asHeld.erase(identity);
    lapsed.erase(identity);
    wanted.erase(identity);
    ticked.erase(identity);
    // Entered even when the watch holds no copy; the next settle then drops it again.
    unticked.insert(identity);
}

void ChoiceModel::adoptCompleted(const LibraryView& watch) {
    for (auto it = lapsed.begin(); it != lapsed.end();) {
        if (watch.holding(*it).empty()) {
            ++it;
            continue;
        }
        // Both inserts read *it, so they must come before the erase that invalidates it. Entering
        // asHeld as well lets the copy satisfy shortfalls even if it is partial.
        wanted.insert(*it);
        asHeld.insert(*it);
        it = lapsed.erase(it);
    }
}

void ChoiceModel::settle(const LibraryView& watch) {
    // Only the pending sets shrink here. The identity stays in wanted, so a copy lost in a later
    // run still shows as a shortfall.
    for (auto it = ticked.begin(); it != ticked.end();)
        it = wholeAndNamed(watch, *it) ? ticked.erase(it) : std::next(it);
    for (auto it = unticked.begin(); it != unticked.end();)
        it = watch.holding(*it).empty() ? unticked.erase(it) : std::next(it);
}

bool ChoiceModel::copyWholeAndNamed(const LibraryView& watch, const std::string& path) const {
    // The path must be a playlist file of this same view, as holding() gives them; at() throws for
    // another.
    const LibraryView::Held& held = watch.playlists.at(path);
    const auto listed = tracks.find(held.identity);
    // A playlist the model has no track list for, such as another computer's, cannot be judged by
    // length. Where the model lists 5 tracks, a file that lists 3 fails here even with all 3
    // present.
    const bool listsAll = listed == tracks.end() || held.locations.size() == listed->second.size();
    return held.whole && listsAll && watch.names(path, false) && songsNamed(watch, held);
}

bool ChoiceModel::wholeAndNamed(const LibraryView& watch, const std::string& identity) const {
    const std::vector<std::string> copies = watch.holding(identity);
    return std::any_of(copies.begin(), copies.end(),
                       [&](const std::string& path) { return copyWholeAndNamed(watch, path); });
}

bool ChoiceModel::wholeInAnotherOrder(const Tree& tree, const LibraryView& watch, const std::string& identity) const {
    const auto listed = tracks.find(identity);
    if (listed == tracks.end())
        return false;
    bool whole = false;
    for (const std::string& path : watch.holding(identity)) {
        if (!copyWholeAndNamed(watch, path))
            continue;
        whole = true;
        // One whole copy in the right order settles it, whatever order the others have. The tree
        // must be the one the view was read from, or at() throws.
        if (sourcesOf(tree.at(path)) == listed->second)
            return false;
    }
    return whole;
}

bool ChoiceModel::listsFewer(const LibraryView& watch, const std::string& identity) const {
    const auto listed = tracks.find(identity);
    if (listed == tracks.end())
        return false;
    const std::vector<std::string> copies = watch.holding(identity);
    return std::any_of(copies.begin(), copies.end(), [&](const std::string& path) {
        return watch.playlists.at(path).locations.size() < listed->second.size();
    });
}

bool ChoiceModel::carriedOut(const LibraryView& watch) const {
    return shortfalls(watch).empty();
}

std::vector<std::string> ChoiceModel::shortfalls(const LibraryView& watch) const {
    std::vector<std::string> missing;
    for (const std::string& identity : wanted) {
        // A playlist wanted as held needs only some copy on the watch; any other needs one that is
        // whole and named.
        if (asHeld.count(identity) ? watch.holding(identity).empty() : !wholeAndNamed(watch, identity))
            missing.push_back("'" + identity + "' not whole and named");
    }
    // Goes by playlist file, so two unwanted copies of one identity give two entries. Another
    // computer's playlists are left out, wanted or not.
    for (const auto& held : watch.playlists) {
        if (isOwn(held.second.identity) && !wanted.count(held.second.identity))
            missing.push_back("'" + held.second.identity + "' unchosen at " + held.first);
    }
    return missing;
}

void checkDeletes(const Tree& before, const Tree& after, const ChoiceModel& atStart, std::vector<Violation>& found) {
    const LibraryView was = LibraryView::of(before);
    const LibraryView is = LibraryView::of(after);
    for (const auto& held : was.playlists) {
        const std::string& identity = held.second.identity;
        const auto kept = is.playlists.find(held.first);
        // The path alone is not enough: a file overwritten with another identity counts as the old
        // playlist's loss.
        if (kept != is.playlists.end() && kept->second.identity == identity)
            continue;
        if (!atStart.isOwn(identity)) {
            // The excuse goes by path, not identity: a copy in a folder the user had not unticked
            // is reported even when its identity was unticked elsewhere.
            if (atStart.othersUntickedCopies.count(held.first))
                continue;
            found.push_back({atStart.othersUnticked.count(identity) ? "old untick deletes a later copy"
                                                                    : "deleted another computer's playlist",
                             held.first + " (" + identity + ")", folderOf(held.first)});
            continue;
        }
        if (!atStart.wanted.count(identity))
            continue;
        const std::vector<std::string> copies = is.holding(identity);
        // Looked up in the tree after the run, so a duplicate that the same run also deleted is no
        // excuse.
        const bool duplicate = std::any_of(copies.begin(), copies.end(), [&](const std::string& copy) {
            return copy != held.first && is.playlists.at(copy).whole;
        });
        if (!duplicate)
            found.push_back({"deleted playlist", held.first + " (" + identity + ") the user wants",
                             folderOf(held.first)});
    }
}

void checkNothingSentTwice(const Tree& before, const Tree& after,
                           const std::vector<testpeers::StandInWatch::RecordedRequest>& requests,
                           std::vector<Violation>& found) {
    const LibraryView was = LibraryView::of(before);
    const LibraryView is = LibraryView::of(after);
    std::set<std::string> reported;
    for (const auto& request : requests) {
        if (request.method != "PUT" || !request.complete)
            continue;
        const std::string path = decoded(request.target);
        if (!isAudioFile(path))
            continue;
        const std::string folder = folderOf(path);
        // The tree after the run is asked first, because a folder new in this run has its playlist
        // file only there; the earlier tree serves where the run took the file away.
        std::string identity = identityIn(is, folder);
        if (identity.empty())
            identity = identityIn(was, folder);
        for (const auto& node : before) {
            // Whole means byte for byte: the body sent must equal the file the watch already held.
            if (node.second != request.body || !isAudioFile(node.first))
                continue;
            const std::string heldIn = folderOf(node.first);
            // Without the test for an empty identity, two folders that have no playlist file would
            // pass for the same playlist.
            const bool samePlaylist =
                heldIn == folder || (!identity.empty() && identityIn(was, heldIn) == identity);
            // The insert runs only for a real match and lets each target path be reported once,
            // however many requests or held files match it.
            if (samePlaylist && reported.insert(path).second)
                found.push_back({"sent twice", path + " while the watch held it whole at " + node.first, folder});
        }
    }
}

void checkEveryFileTried(const Tree& before, const Tree& after, const std::set<std::string>& removedFolders,
                         const std::vector<testpeers::StandInWatch::Answer>& answers, std::vector<Violation>& found) {
    // The tracks the removed copies list: a reading deletes files no
    // playlist lists, one by one, a removal its tracks as well.
    std::set<std::string> tracks;
    // Binding the loop to a data member keeps the temporary view alive until the loop ends.
    for (const auto& held : LibraryView::of(before).playlists) {
        if (removedFolders.count(librarycheck::folderOf(held.first)))
            tracks.insert(held.second.locations.begin(), held.second.locations.end());
    }
    std::set<std::string> asked;
    std::set<std::string> refusedIn;
    for (const testpeers::StandInWatch::Answer& answer : answers) {
        // A cut-off answer excuses the run only once a refusal came before it; an earlier one does
        // not end the check.
        if (!answer.delivered && !refusedIn.empty())
            return;
        if (answer.method != "DELETE" && answer.method != "PROPFIND")
            continue;
        asked.insert(answer.path);
        // Only a refusal that reached the program counts, for a listed track that was there before
        // the run.
        if (answer.method == "DELETE" && answer.delivered && answer.status >= 300 && tracks.count(answer.path) &&
            before.count(answer.path))
            refusedIn.insert(librarycheck::folderOf(answer.path));
    }
    for (const auto& node : before) {
        // The refused file itself is in asked, so only its neighbours directly in the folder can
        // be reported, and only if they are still there.
        if (refusedIn.count(librarycheck::folderOf(node.first)) && !librarycheck::isPlaylistFile(node.first) &&
            after.count(node.first) && !asked.count(node.first))
            found.push_back({"removal stopped at a refused delete", node.first + " was not asked to go"});
    }
}

void checkStorageReads(const StorageCount& run, std::vector<Violation>& found) {
    // Each accepted post moves the version on by one: 4 posts that moved it by 3 leave 1 rejected,
    // so 2 reads pass and a third is reported.
    const int64_t rejected = run.posts - run.version;
    if (run.reads > 1 + rejected)
        found.push_back({"storage read again", std::to_string(run.reads) + " reads of the storage listing, " +
                                                   std::to_string(rejected) + " posts rejected"});
}

void checkReservation(int64_t reserved, const Tree& after, const std::set<std::string>& unlisted,
                      uint64_t takenOffInDoubt, std::vector<Violation>& found) {
    const uint64_t held = LibraryView::of(after).heldBytes;
    uint64_t unknown = 0;
    for (const auto& node : after) {
        if (node.second != "<folder>" && !librarycheck::isLibraryDocument(node.first) &&
            unlisted.count(folderOf(node.first)))
            unknown += node.second.size();
    }
    // Accepts held - unknown up to held + takenOffInDoubt, both ends included: 1000 B held, 200 B
    // unlisted and 50 B in doubt allow 800 to 1050. The casts keep the comparison signed.
    if (reserved > int64_t(held + takenOffInDoubt) || reserved + int64_t(unknown) < int64_t(held))
        found.push_back({"reservation", "reserves " + std::to_string(reserved) + " B, the watch holds " +
                                            std::to_string(held) + " B" +
                                            (unknown ? ", " + std::to_string(unknown) + " B of it unlisted" : "") +
                                            (takenOffInDoubt ? ", " + std::to_string(takenOffInDoubt) +
                                                                   " B taken off in doubt"
                                                             : "")});
}

uint64_t deletedUnbeknown(const Tree& before, const Tree& after,
                          const std::vector<testpeers::StandInWatch::Answer>& answers) {
    uint64_t bytes = 0;
    for (const auto& node : before) {
        // Only files that are really gone matter; "<folder>" marks a folder's node, which has no
        // bytes to count.
        if (node.second == "<folder>" || librarycheck::isLibraryDocument(node.first) || after.count(node.first))
            continue;
        const std::string folder = folderOf(node.first);
        const std::string playlistFile = folder + "/playlist.jspf";
        bool asked = false;
        bool known = false;
        bool folderNotFound = false;
        bool playlistFileNotFound = false;
        for (const auto& answer : answers) {
            const bool success = answer.delivered && answer.status / 100 == 2;
            if (answer.method == "DELETE" && answer.path == node.first) {
                // What the program knows counts from its last delete of the file.
                asked = true;
                // A later delete of the same file replaces what an earlier one proved: a first
                // answer cut off and a retry met by 404 leave the file unknown.
                known = success;
                folderNotFound = playlistFileNotFound = false;
            } else if (asked && answer.delivered && answer.path == folder) {
                // A listing counts only after the file's delete, since an earlier one may still
                // have shown the file.
                const bool shown = answer.method == "PROPFIND" && answer.listing && answer.status == 207;
                folderNotFound = folderNotFound || (answer.method == "PROPFIND" && answer.status == 404);
                known = known || shown || (answer.method == "DELETE" && success);
            } else if (asked && answer.delivered && answer.path == playlistFile && answer.method != "PUT") {
                playlistFileNotFound = playlistFileNotFound || answer.status == 404;
            }
            // Tested after each answer, so the two 404s may come in either order; one alone leaves
            // known as it was.
            known = known || (folderNotFound && playlistFileNotFound);
        }
        // A file that went without a delete of its own, as with its whole folder, was never asked
        // for and adds nothing.
        if (asked && !known)
            bytes += node.second.size();
    }
    return bytes;
}

}  // namespace choicecheck
