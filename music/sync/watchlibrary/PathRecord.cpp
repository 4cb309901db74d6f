/*
 * Keeps one entry per path in a sorted map, with the set of unread paths beside it, and answers
 * from these two alone. Most notes reach their entry through operator[], which makes a missing one
 * with default values; the const queries go through find and give a default answer where there is
 * none. A reading calls beginReading first, then notes paths as read or unread, and the questions
 * about streaks, holding back and reasons rest on those notes. Forgetting resets fields and erases
 * no entry, so one fact can go while the others about the path stay.
 */
#include "music/sync/watchlibrary/PathRecord.h"

#include "music/library/RemoteFiles.h"
#include "webdav/Error.h"

namespace Music {

bool PathRecord::mayDelete(const std::string& path) {
    // The slash makes the prefix end at a folder boundary: were the root /a, then /ab/c would not
    // match. The strict size comparison also refuses the root written with its trailing slash.
    const std::string root = RemoteFiles::musicRootPath() + "/";
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0;
}

PathRecord::NotFound PathRecord::provenByNotFound(DeleteGround ground, ListingAfter after) {
    switch (ground) {
    case DeleteGround::Listed:
        // The listing that just showed the path stands against the 404.
        return NotFound::Failure;
    case DeleteGround::EmptiedFolder:
        return NotFound::Unsettled;
    case DeleteGround::Planned:
        break;
    }
    // Only a planned delete gets here, so a listing that failed, proved nothing or still shows the
    // path counts as a failure.
    return after == ListingAfter::LeavesOut ? NotFound::Gone : NotFound::Failure;
}

void PathRecord::noteListed(const std::string& path, uint64_t length) {
    // A length of 0 replaces an earlier one, so the length becomes unknown again.
    entries_[path].knownLength = length;
}

void PathRecord::noteReadAnswer(const std::string& path, bool absent) {
    entries_[path].foundAbsent = absent;
}

void PathRecord::noteReadWhole(const std::string& path, std::optional<uint64_t> length) {
    Entry& entry = entries_[path];
    // The doubt ends even without a length; the known length then stays as it was.
    entry.writeInDoubt = false;
    if (length)
        entry.knownLength = *length;
}

void PathRecord::noteWriteInDoubt(const std::string& path) {
    entries_[path].writeInDoubt = true;
}

void PathRecord::noteWriteSent(const std::string& path) {
    Entry& entry = entries_[path];
    entry.foundAbsent = false;
    // Either the old or the new content may be there now, so no length holds until noteWritten or
    // a later listing or read gives one.
    entry.knownLength = 0;
}

void PathRecord::noteWritten(const std::string& path, uint64_t length) {
    Entry& entry = entries_[path];
    entry.knownLength = length;
    entry.writeInDoubt = false;
}

// Marks are single bits, so a path can bear several: 1 and 4 make 5, and clearing 1 leaves 4.
// Clearing makes no entry for an unknown path.
void PathRecord::setMark(const std::string& path, Mark mark, bool on) {
    if (on)
        entries_[path].marks |= unsigned(mark);
    else if (const auto found = entries_.find(path); found != entries_.end())
        found->second.marks &= ~unsigned(mark);
}

bool PathRecord::hasMark(const std::string& path, Mark mark) const {
    const Entry* entry = find(path);
    return entry && (entry->marks & unsigned(mark)) != 0;
}

bool PathRecord::takeMark(const std::string& path, Mark mark) {
    const bool had = hasMark(path, mark);
    setMark(path, mark, false);
    return had;
}

// The set is a copy, so a caller can take marks back while walking it.
std::set<std::string> PathRecord::pathsMarked(Mark mark) const {
    std::set<std::string> paths;
    for (const auto& entry : entries_) {
        if (entry.second.marks & unsigned(mark))
            paths.insert(paths.end(), entry.first);
    }
    return paths;
}

void PathRecord::clearMark(Mark mark) {
    for (auto& entry : entries_)
        entry.second.marks &= ~unsigned(mark);
}

void PathRecord::setFolderStrayBytes(const std::string& playlistFile, uint64_t bytes) {
    entries_[playlistFile].folderStrayBytes = bytes;
}

std::map<std::string, uint64_t> PathRecord::folderStrayBytes() const {
    std::map<std::string, uint64_t> bytes;
    for (const auto& entry : entries_) {
        // Tests whether a count was noted, not its value: a folder noted with 0 stray bytes is
        // still reported.
        if (entry.second.folderStrayBytes)
            bytes.emplace_hint(bytes.end(), entry.first, *entry.second.folderStrayBytes);
    }
    return bytes;
}

std::optional<uint64_t> PathRecord::findFolderStrayBytes(const std::string& playlistFile) const {
    const Entry* entry = find(playlistFile);
    return entry ? entry->folderStrayBytes : std::nullopt;
}

void PathRecord::forgetFolderStrayBytes() {
    for (auto& entry : entries_)
        entry.second.folderStrayBytes.reset();
}

std::map<std::string, uint64_t>& PathRecord::tracksLeftBy(const std::string& playlistFile) {
    return entries_[playlistFile].tracksLeft;
}

// An emptied map counts as none, so a caller gets null both for an unknown path and for one whose
// tracks were forgotten.
const std::map<std::string, uint64_t>* PathRecord::findTracksLeftBy(const std::string& playlistFile) const {
    const Entry* entry = find(playlistFile);
    return entry && !entry->tracksLeft.empty() ? &entry->tracksLeft : nullptr;
}

std::map<std::string, std::map<std::string, uint64_t>> PathRecord::tracksLeft() const {
    std::map<std::string, std::map<std::string, uint64_t>> left;
    for (const auto& entry : entries_) {
        if (!entry.second.tracksLeft.empty())
            left.emplace_hint(left.end(), entry.first, entry.second.tracksLeft);
    }
    return left;
}

void PathRecord::forgetTracksLeftBy(const std::string& playlistFile) {
    if (const auto found = entries_.find(playlistFile); found != entries_.end())
        found->second.tracksLeft.clear();
}

void PathRecord::forgetTracksLeft() {
    for (auto& entry : entries_)
        entry.second.tracksLeft.clear();
}

// Streaks stay, as they span readings; clearing counted lets this reading add its one count to
// each.
void PathRecord::beginReading() {
    unread_.clear();
    for (auto& entry : entries_) {
        entry.second.counted = false;
        entry.second.unreadableForm = false;
    }
}

void PathRecord::noteLeftUnread(const std::string& path) {
    unread_.insert(path);
}

void PathRecord::noteUnreadableForm(const std::string& path) {
    entries_[path].unreadableForm = true;
}

// With the bound at 3, the same error at three readings counts 1, 2, 3 and returns true at the
// third; a fourth gives 4 and false, so a streak reports the bound once. Another error starts
// again at 1. A second call within one reading changes no streak, whatever its error.
bool PathRecord::noteUnread(const std::string& path, int how) {
    unread_.insert(path);
    Entry& entry = entries_[path];
    entry.seen = true;
    if (entry.counted)
        return false;
    entry.counted = true;
    if (entry.streak.readings != 0 && entry.streak.how == how)
        ++entry.streak.readings;
    else
        entry.streak = Streak{how, 1};
    return entry.streak.readings == kReadingsBeforeBound;
}

void PathRecord::noteRead(const std::string& path) {
    unread_.erase(path);
    Entry& entry = entries_[path];
    entry.seen = true;
    entry.unreadableForm = false;
    // Kept as read, so that what an earlier process wrote does not bring an
    // ended streak back.
    entry.streak = Streak();
}

void PathRecord::noteDeleteInDoubt(const std::string& path) {
    entries_[path].deleteInDoubt = true;
}

void PathRecord::noteDeleteSettled(const std::string& path) {
    // Looked up rather than indexed, so settling an unknown path adds no entry.
    if (const auto found = entries_.find(path); found != entries_.end())
        found->second.deleteInDoubt = false;
}

void PathRecord::forgetDeletesInDoubt(const std::set<std::string>& kept) {
    for (auto& entry : entries_) {
        if (!kept.count(entry.first))
            entry.second.deleteInDoubt = false;
    }
}

const PathRecord::Entry* PathRecord::find(const std::string& path) const {
    const auto found = entries_.find(path);
    return found == entries_.end() ? nullptr : &found->second;
}

uint64_t PathRecord::knownLength(const std::string& path) const {
    const Entry* entry = find(path);
    return entry ? entry->knownLength : 0;
}

bool PathRecord::foundAbsent(const std::string& path) const {
    const Entry* entry = find(path);
    return entry && entry->foundAbsent;
}

bool PathRecord::writeInDoubt(const std::string& path) const {
    const Entry* entry = find(path);
    return entry && entry->writeInDoubt;
}

PathRecord::Streak PathRecord::streakOf(const std::string& path) const {
    const Entry* entry = find(path);
    return entry ? entry->streak : Streak();
}

PathRecord::HoldBack PathRecord::holdBackOf(const std::string& path) const {
    const Entry* entry = find(path);
    // Asked before the streak: an unreadable form holds back nothing even after 3 or more
    // readings. Otherwise 2 readings still give Any, and 3 give Known.
    if (entry && entry->unreadableForm)
        return HoldBack::None;
    if (entry && entry->streak.readings >= kReadingsBeforeBound)
        return HoldBack::Known;
    return HoldBack::Any;
}

PathRecord::Reason PathRecord::reasonOf(const std::string& path) const {
    const Entry* entry = find(path);
    // noteLeftUnread makes no entry, so a path can be in the unread set and still end here.
    if (!entry)
        return Reason::Unreached;
    if (unread_.count(path) && entry->unreadableForm)
        return Reason::UnreadableForm;
    // A path this reading did not count was left unread as the link went,
    // or as the watch's answers about its root disagreed: no answer of the
    // watch about the path itself.
    if (unread_.count(path) && entry->counted &&
        (entry->streak.how == int(WebDav::Error::HttpFailure) || entry->streak.how == int(WebDav::Error::NotFound)))
        return Reason::Refused;
    // Needs no unread path, and ranks below a refusal: a path both refused and in doubt is
    // reported as refused.
    if (entry->deleteInDoubt)
        return Reason::RemovalInDoubt;
    return Reason::Unreached;
}

std::set<std::string> PathRecord::deletesInDoubt() const {
    std::set<std::string> paths;
    for (const auto& entry : entries_) {
        if (entry.second.deleteInDoubt)
            paths.insert(entry.first);
    }
    return paths;
}

PathRecord::Streaks PathRecord::lasting() const {
    Streaks streaks;
    for (const auto& entry : entries_) {
        // Streaks restored from an earlier process and not touched since are given out again, so
        // they survive a run that never reached their paths.
        if (entry.second.streak.readings != 0)
            streaks[entry.first] = entry.second.streak;
    }
    return streaks;
}

void PathRecord::restore(const Streaks& streaks) {
    for (const auto& streak : streaks) {
        Entry& entry = entries_[streak.first];
        // What this process found is newer, even a streak that noteRead set to zero, so only paths
        // not yet seen take the stored one.
        if (!entry.seen)
            entry.streak = streak.second;
    }
}

}  // namespace Music
