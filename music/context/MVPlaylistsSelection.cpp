/*
 * Keeps the user's ticks and unticks of playlists, stores them in the settings and tells listeners
 * of changes. select, deselect and reset all go through change, which updates the sets and saves
 * them under the lock, then notifies after releasing it. A playlist is in at most one of the two
 * sets, and a copy folder is kept just for an unticked one. The constructor restores the stored
 * choices, so the settings must exist before it and outlive the object.
 */
#include "music/context/MVPlaylistsSelection.h"

#include "music/context/SelectedPlaylistsCoding.h"
#include "settings/MVMusicSettings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVScopedRecursiveLock.h"

#include <vector>

namespace {

const char kSelectionTag[] = "MVPlaylistsSelection";

}  // namespace

MVPlaylistsSelection::MVPlaylistsSelection(MVMusicSettings* settings) : settings_(settings) {
    restore();
}

const char* MVPlaylistsSelection::sourceName(int source) {
    switch (source) {
    case MVPlaylistSelectionSourceAuto:
        return "Auto";
    case MVPlaylistSelectionSourceUser:
        return "User";
    default:
        return "Unknown";
    }
}

// Takes the lock itself, and change calls it with the lock already held, so the mutex has to be
// recursive. An empty identity has no state, in line with change, which refuses one.
MVPlaylistSelectionState MVPlaylistsSelection::state(const std::string& identity) {
    MVScopedRecursiveLock lock(mutex_);
    if (identity.empty())
        return MVPlaylistSelectionStateNone;
    if (selected_.count(identity) != 0)
        return MVPlaylistSelectionStateSelected;
    if (deselected_.count(identity) != 0)
        return MVPlaylistSelectionStateDeselected;
    return MVPlaylistSelectionStateNone;
}

bool MVPlaylistsSelection::isSelected(const std::string& identity) {
    return state(identity) == MVPlaylistSelectionStateSelected;
}

bool MVPlaylistsSelection::isDeselected(const std::string& identity) {
    return state(identity) == MVPlaylistSelectionStateDeselected;
}

// Returns a copy, so the caller can walk it without the lock and while the selection changes.
std::set<std::string> MVPlaylistsSelection::selectedPlaylists() {
    MVScopedRecursiveLock lock(mutex_);
    return selected_;
}

std::set<std::string> MVPlaylistsSelection::deselectedPlaylists() {
    MVScopedRecursiveLock lock(mutex_);
    return deselected_;
}

std::map<std::string, std::string> MVPlaylistsSelection::untickedCopies() {
    MVScopedRecursiveLock lock(mutex_);
    return untickedCopies_;
}

bool MVPlaylistsSelection::select(const std::string& identity, MVPlaylistSelectionSource source) {
    return change(identity, source, MVPlaylistSelectionStateSelected);
}

bool MVPlaylistsSelection::deselect(const std::string& identity, MVPlaylistSelectionSource source,
                                    const std::string& copyFolder) {
    return change(identity, source, MVPlaylistSelectionStateDeselected, copyFolder);
}

bool MVPlaylistsSelection::reset(const std::string& identity, MVPlaylistSelectionSource source) {
    return change(identity, source, MVPlaylistSelectionStateNone);
}

// Clears ticks and leaves unticks alone. The loop walks a copy because each reset erases from
// selected_; each also saves and notifies by itself, so three ticks mean three writes.
void MVPlaylistsSelection::resetAll() {
    for (const std::string& identity : selectedPlaylists())
        reset(identity, MVPlaylistSelectionSourceAuto);
}

void MVPlaylistsSelection::addListener(MVPlaylistsSelectionListener* listener) {
    listeners_.add(listener);
}

void MVPlaylistsSelection::removeListener(MVPlaylistsSelectionListener* listener) {
    listeners_.remove(listener);
}

// Returns true when the state changed. Listeners hear of the change even if the write failed,
// since the sets in memory hold it either way.
bool MVPlaylistsSelection::change(const std::string& identity, MVPlaylistSelectionSource source,
                                  MVPlaylistSelectionState target, const std::string& copyFolder, bool save) {
    if (identity.empty())
        return false;
    MVPlaylistSelectionState previous;
    {
        MVScopedRecursiveLock lock(mutex_);
        // Reading the old state and changing it under one lock keeps two threads from both
        // reporting the same change.
        previous = state(identity);
        // Compares the state alone: a second untick naming another folder changes nothing, and the
        // first folder stays.
        if (previous == target)
            return false;
        const char* format = nullptr;
        // Any change of state ends the old untick, so its folder goes first. After an untick with
        // folder F and then a tick, no entry is left to be saved.
        untickedCopies_.erase(identity);
        switch (target) {
        case MVPlaylistSelectionStateSelected:
            selected_.insert(identity);
            deselected_.erase(identity);
            // The three formats take the tag, the source and the identity in the same order, as
            // one log call serves them all. A new state needs a case that sets format, which is
            // null until then.
            format = "[%s] Playlist selected (%s): %s";
            break;
        case MVPlaylistSelectionStateDeselected:
            deselected_.insert(identity);
            selected_.erase(identity);
            if (!copyFolder.empty())
                untickedCopies_[identity] = copyFolder;
            format = "[%s] Playlist deselected (%s): %s";
            break;
        case MVPlaylistSelectionStateNone:
            selected_.erase(identity);
            deselected_.erase(identity);
            format = "[%s] Playlist reset (%s): %s";
            break;
        }
        if (save)
            this->save();
        logInfoFormat(format, kSelectionTag, sourceName(source), identity.c_str());
    }
    // Outside the locked block, so this method does not make other threads wait for the lock while
    // listeners run. By then another change may have gone through; the arguments describe this
    // one.
    listeners_.notify([&](MVPlaylistsSelectionListener* listener) {
        listener->selectionChanged(this, identity, source, previous, target);
    });
    return true;
}

// Locks again for itself, though change already holds the mutex, so that the sets cannot alter
// between the log and the write.
void MVPlaylistsSelection::save() {
    MVScopedRecursiveLock lock(mutex_);
    logInfoFormat("[%s] Saving state", kSelectionTag);
    logDebugFormat("[%s] Saved playlists: %d", kSelectionTag, static_cast<int>(selected_.size()));
    for (const std::string& identity : selected_)
        logDebugFormat("[%s] %s", kSelectionTag, identity.c_str());
    // An untick holds until a sync took the playlist off the watch, also
    // across an exit: unsaved, the next start would take the playlist the
    // watch still holds for chosen. Both sets go in one write, so that no
    // cut stores half a change.
    if (!settings_->setSelectedPlaylists(
            SelectedPlaylistsCoding::encodeChoices(selected_, deselected_, untickedCopies_))) {
        // The unticks the earlier version's value holds are then stored
        // nowhere else: it stays until a write of both sets goes through.
        logErrorFormat("[%s] The playlists could not be saved", kSelectionTag);
        return;
    }
    // The old value goes only after both sets are stored. Say it holds an untick of A, and the
    // user ticks B: the write stores B as selected and A as deselected, then the old value is
    // dropped. If dropping it fails, the flag stays set and the next save tries again.
    if (olderUnticksStored_ && settings_->forgetDeselectedPlaylists())
        olderUnticksStored_ = false;
}

// Rebuilds the sets from the settings by way of change, so stored choices obey the same rules as
// new ones. The lock is taken for the clearing and then anew for each change, not across the whole
// restoration.
void MVPlaylistsSelection::restore() {
    {
        MVScopedRecursiveLock lock(mutex_);
        selected_.clear();
        deselected_.clear();
        untickedCopies_.clear();
    }
    logInfoFormat("[%s] Restoration started", kSelectionTag);
    const std::vector<std::string> pieces = settings_->selectedPlaylists();
    SelectedPlaylistsCoding::Choices stored = SelectedPlaylistsCoding::decodeChoices(pieces);
    if (!stored.holdsUnticks) {
        // Settings of an earlier version: the unticks in a value of their own.
        std::vector<std::string> older = pieces;
        for (const std::string& piece : settings_->deselectedPlaylists()) {
            // An empty piece names no playlist; with the mark in front it would no longer look
            // empty.
            if (!piece.empty()) {
                // The mark puts an older untick into the form the decoder expects in the combined
                // list, so both formats share one decoder. The flag makes the next successful save
                // drop the old value.
                older.push_back(SelectedPlaylistsCoding::Untick + piece);
                olderUnticksStored_ = true;
            }
        }
        stored = SelectedPlaylistsCoding::decodeChoices(older);
    }
    // The sets are what is stored: nothing is written back.
    for (const std::string& identity : stored.selected)
        change(identity, MVPlaylistSelectionSourceAuto, MVPlaylistSelectionStateSelected, std::string(), false);
    // Unticks come second, so an identity found in both stored sets would end up deselected.
    for (const std::string& identity : stored.deselected) {
        const auto copy = stored.untickedCopies.find(identity);
        change(identity, MVPlaylistSelectionSourceAuto, MVPlaylistSelectionStateDeselected,
               copy == stored.untickedCopies.end() ? std::string() : copy->second, false);
    }
    // The stored text has no bracket after the tag.
    logInfoFormat("[%s Restoration finished", kSelectionTag);
}
