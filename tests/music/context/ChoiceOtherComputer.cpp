// Another computer's copies on the watch: put there, taken off, unticked
// by the user here and put back, and what the program may know of them.
#include "tests/music/context/ChoiceCheck.h"

#include "tests/music/context/OtherComputersCopy.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace choicecheck {

namespace {

const char* const kOtherComputer = "0ther-laptop-42";
// The watch's list of its playlists. An entry's first location names the playlist file relative to
// /personal/, so code here strips that prefix before it compares or writes one.
const std::string kMaster = "/personal/playlists.jspf";

bool parse(const std::string& text, Json::Value& value) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

// The empty indentation makes the writer put the whole document on one line.
std::string written(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace

// Clones the folder of a copy of the named playlist that the watch already holds, under new names
// and another source device. If the watch holds none, or its master list is absent or does not
// parse, nothing is changed.
void ChoiceCheck::addOtherComputersCopy(const std::string& name) {
    const Tree tree = watchTree();
    const LibraryView view = LibraryView::of(tree);
    const std::vector<std::string> held = view.holding(identityOf(name));
    Json::Value master;
    if (held.empty() || !tree.count(kMaster) || !parse(tree.at(kMaster), master))
        return;
    const std::string from = librarycheck::folderOf(held.front());
    // The two counters keep folder names apart: with two copies put so far and one exit, the
    // folder is /personal/other2-1.
    const std::string to = "/personal/other" + std::to_string(otherCopiesPut_) + "-" + std::to_string(exits_);
    // The other computer's identifier, as its own identity gives it one.
    const std::string identifier =
        contexttest::otherComputersIdentifier(std::to_string(otherCopiesPut_) + std::to_string(exits_));
    // Its tracks are files of its own, named after its own sources.
    contexttest::OtherComputersNames names;
    // The slash in the compared prefix keeps out a sibling whose name merely starts the same:
    // /personal/ab/x is not in /personal/a. Names are gathered relative to the folder, and all of
    // them before the first is applied below.
    for (const auto& node : tree) {
        if (node.first.compare(0, from.size() + 1, from + "/") == 0)
            names.add(node.first.substr(from.size() + 1));
    }
    const auto theirs = [&](std::string text) {
        text = names.applied(std::move(text));
        // A music folder of each copy's own: the other computer sends each
        // of its playlists once, so no two of its copies are duplicates.
        const std::string theirFolder = "/home/bo/Music/" + to.substr(std::string("/personal/").size());
        // Each search starts again at the front, so the loop ends only because the new folder's
        // path does not contain musicFolder_.
        for (size_t at; (at = text.find(musicFolder_)) != std::string::npos;)
            text.replace(at, musicFolder_.size(), theirFolder);
        return text;
    };
    // The folder first, as a watch lists a folder only once it was made.
    listingsBefore_[to] = watch_.foldersListed().size();
    // The folder is on the watch again, so the bytes of one taken off earlier at this path must no
    // longer count in takenOffInDoubt.
    takenOff_.erase(to);
    watch_.addFolder(theirs(to));
    // The tree was taken before the new folder was made, so the loop never meets its own copies.
    // Nested folder nodes are passed over and only files are put.
    for (const auto& node : tree) {
        if (node.first.compare(0, from.size() + 1, from + "/") != 0 || node.second == "<folder>")
            continue;
        std::string bytes = node.second;
        Json::Value document;
        // Only the playlist document gets new contents. Every other file keeps its bytes and
        // changes just its path.
        if (node.first == held.front() && parse(theirs(bytes), document)) {
            document["playlist"]["identity"]["sourcedevice"] = kOtherComputer;
            document["playlist"]["identifier"] = identifier;
            bytes = written(document);
        }
        watch_.addFile(theirs(to + node.first.substr(from.size())), bytes, std::time(nullptr));
    }
    const std::string fromEntry = held.front().substr(std::string("/personal/").size());
    OtherCopy& copy = otherCopies_[to];
    const Json::Value entry = contexttest::appendCopiedEntry(master, fromEntry, to, identifier);
    if (!entry.isNull())
        copy.entry = written(entry);
    // Written after the files, so the list does not name a playlist that is not there yet.
    watch_.addFile(kMaster, written(master), std::time(nullptr));
    otherFolders_.push_back(to);
    // The identity is read back from the watch as it now stands. If the playlist is not found it
    // stays empty, and untickOtherComputersCopy then leaves the copy alone.
    const LibraryView now = LibraryView::of(watchTree());
    const auto made = now.playlists.find(to + "/playlist.jspf");
    copy.identity = made == now.playlists.end() ? std::string() : made->second.identity;
    // Kept so that putBackOtherComputersCopy can restore the folder after it has been removed.
    copy.files = watch_.tree(to);
    ++otherCopiesPut_;
    traits_.insert("another computer's playlist");
    trace_.push_back("another computer puts a copy of " + name + " at " + to);
}

void ChoiceCheck::dropOtherComputersPlaylist(int which) {
    if (otherFolders_.empty())
        return;
    // The remainder maps the number onto the list: 7 with three folders picks index 1. The path is
    // copied because its element is erased below.
    const std::string folder = otherFolders_[size_t(which) % otherFolders_.size()];
    // A folder not listed since it came gets no record, so its bytes are never in doubt. This must
    // be asked before the folder leaves otherFolders_ and listingsBefore_, which unlistedFolders
    // reads.
    if (!unlistedFolders().count(folder)) {
        TakenOff gone;
        // Marks the place in the log of missing answers, so that only answers given after the
        // removal settle this folder.
        gone.missingBefore = watch_.foldersAnsweredMissing().size();
        for (const auto& node : watch_.tree(folder)) {
            if (node.second != "<folder>" && !librarycheck::isLibraryDocument(node.first))
                gone.bytes += node.second.size();
        }
        takenOff_[folder] = gone;
    }
    otherFolders_.erase(std::find(otherFolders_.begin(), otherFolders_.end(), folder));
    // Goes together with the erase above: unlistedFolders looks up every folder of otherFolders_
    // with at(), which throws if the count is absent. The record in otherCopies_ stays, for a
    // later put back.
    listingsBefore_.erase(folder);
    watch_.remove(folder);
    Json::Value master;
    const auto text = watch_.fileContent(kMaster);
    if (text && parse(*text, master)) {
        Json::Value kept(Json::arrayValue);
        const std::string entry = folder.substr(std::string("/personal/").size()) + "/playlist.jspf";
        // Rebuilds the list without this folder's entry. Entries whose location is not an array
        // are kept as they are.
        for (const Json::Value& track : master["playlist"]["track"]) {
            if (!(track["location"].isArray() && track["location"][0].asString() == entry))
                kept.append(track);
        }
        master["playlist"]["track"] = kept;
        watch_.addFile(kMaster, written(master), std::time(nullptr));
    }
    trace_.push_back("another computer takes " + folder + " off the watch");
}

std::set<std::string> ChoiceCheck::unlistedFolders() const {
    const std::vector<std::string> listed = watch_.foldersListed();
    std::set<std::string> unlisted;
    for (const std::string& folder : otherFolders_) {
        // Only listings after the folder was put count: with a count of 5 and eight listings
        // logged, indexes 5 to 7 are searched. The minimum keeps the iterator within a shorter
        // log.
        const auto from = listed.begin() + long(std::min(listingsBefore_.at(folder), listed.size()));
        if (std::find(from, listed.end(), folder) == listed.end())
            unlisted.insert(folder);
    }
    return unlisted;
}

// Sums the bytes of folders taken off that the watch has not since answered as missing. With 300
// and 200 bytes taken off and only the second answered missing, the result is 300.
uint64_t ChoiceCheck::takenOffInDoubt() const {
    const std::vector<std::string> missing = watch_.foldersAnsweredMissing();
    uint64_t bytes = 0;
    for (const auto& folder : takenOff_) {
        const auto from = missing.begin() + long(std::min(folder.second.missingBefore, missing.size()));
        if (std::find(from, missing.end(), folder.first) == missing.end())
            bytes += folder.second.bytes;
    }
    return bytes;
}

void ChoiceCheck::untickOtherComputersCopy(int which) {
    if (otherFolders_.empty())
        return;
    const std::string folder = otherFolders_[size_t(which) % otherFolders_.size()];
    const OtherCopy& copy = otherCopies_[folder];
    // The paths holding the identity are taken before the click, and are what the model records
    // afterwards.
    const LibraryView view = LibraryView::of(watchTree());
    const std::vector<std::string> held = view.holding(copy.identity);
    if (copy.identity.empty() || held.empty())
        return;
    // The window shows the copy once it has read the watch since it came.
    if (rowStatus(copy.identity) < 0) {
        ASSERT_NO_FATAL_FAILURE(connect());
    }
    // Without a row or an action to perform, click does nothing, so the model must not record an
    // untick.
    if (!click(copy.identity))
        return;
    model_.othersUnticked.insert(copy.identity);
    model_.othersUntickedCopies.insert(held.begin(), held.end());
    traits_.insert("another computer's copy unticked");
    trace_.push_back("untick another computer's copy at " + folder);
}

// Puts back the first copy whose identity the user unticked, which no playlist on the watch holds
// now and whose old folder is gone. Returns false if none qualifies.
bool ChoiceCheck::putBackOtherComputersCopy(bool elsewhere) {
    const Tree tree = watchTree();
    const LibraryView view = LibraryView::of(tree);
    Json::Value master;
    Json::Value entry;
    for (const auto& other : otherCopies_) {
        const OtherCopy& copy = other.second;
        if (!model_.othersUnticked.count(copy.identity) || !view.holding(copy.identity).empty() ||
            tree.count(other.first) || !tree.count(kMaster) || !parse(tree.at(kMaster), master) ||
            !parse(copy.entry, entry))
            continue;
        const std::string from = other.first;
        // Sent again, the copy may go to a folder of its own.
        const std::string folder =
            elsewhere ? "/personal/other" + std::to_string(otherCopiesPut_++) + "-" + std::to_string(exits_) : from;
        // Swaps the folder at the front of a stored path. When the copy returns to its old place,
        // the path comes out unchanged.
        const auto moved = [&](const std::string& path) { return folder + path.substr(from.size()); };
        // The folder first, as a watch lists a folder only once it was made.
        listingsBefore_[folder] = watch_.foldersListed().size();
        takenOff_.erase(folder);
        watch_.addFolder(folder);
        // Folders go in a first pass and files in a second, so that nested folders exist before
        // their files.
        for (const auto& node : copy.files) {
            if (node.second == "<folder>")
                watch_.addFolder(moved(node.first));
        }
        for (const auto& node : copy.files) {
            if (node.second != "<folder>")
                watch_.addFile(moved(node.first), node.second, std::time(nullptr));
        }
        const std::string named = folder.substr(std::string("/personal/").size()) + "/playlist.jspf";
        // Only the location changes. The rest of the entry is as it was first sent.
        entry["location"][0] = named;
        master["playlist"]["track"].append(entry);
        watch_.addFile(kMaster, written(master), std::time(nullptr));
        if (std::find(otherFolders_.begin(), otherFolders_.end(), folder) == otherFolders_.end())
            otherFolders_.push_back(folder);
        if (elsewhere) {
            // The new folder gets its own record under the same identity, so it can be dropped,
            // unticked or sent again like the first.
            OtherCopy& sent = otherCopies_[folder];
            sent.identity = copy.identity;
            sent.entry = written(entry);
            sent.files = watch_.tree(folder);
            traits_.insert("another computer's unticked copy sent again elsewhere");
            trace_.push_back("another computer sends its copy at " + from + ", which the user had unticked, again to " +
                             folder);
            return true;
        }
        // The copy now there is the other computer's new choice, whatever
        // the user's click meant for the one before it, once a whole
        // reading showed the one before gone (the window lost its row): one
        // put back before that is, to the program, the copy the user
        // unticked.
        if (!readingFaulted_ && deviceIs({State::Connected, State::None}) && rowStatus(copy.identity) < 0)
            model_.othersUntickedCopies.erase(folder + "/playlist.jspf");
        traits_.insert("another computer's unticked copy put back");
        trace_.push_back("another computer puts its copy at " + folder + " back, which the user had unticked");
        return true;
    }
    return false;
}

// Returns false, with no exit made, if there was no unticked copy to send again.
bool ChoiceCheck::exitAsAnUntickedCopyIsSentAgain() {
    if (!putBackOtherComputersCopy(true))
        return false;
    trace_.push_back("exit at the run's end");
    refuseTheFolder();
    // With this cut the settings file is left as the ended program wrote it, and the new start
    // reads that.
    exitWithCutWrite(CutWrite::AfterTheWrite);
    // A fatal assertion inside the exit only returns from that method, so it has to be asked for
    // here before the restart is checked.
    if (!HasFatalFailure())
        checkRestart("restart after another computer sent its copy again elsewhere");
    return true;
}

}  // namespace choicecheck
