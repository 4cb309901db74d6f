#pragma once

#include <map>
#include <set>
#include <string>

namespace Music {

// What the program knows of each path of one watch's music library, in one
// place: how the readings in a row found it unread, whether this reading
// found its body whole in a form this version cannot read, and the deletes
// the watch answered without proof of what became of the path. The rules of
// the library ask it their questions and keep no evidence of their own. What
// outlasts the process (the unread streaks) goes into the folder notes' file
// with the notes, and comes back from it.
class PathRecord {
public:
    // How a path was found unread at the readings in a row up to the last
    // (how: the error's number); no readings: the last reading read it.
    struct Streak {
        int how = 0;
        unsigned readings = 0;

        bool operator==(const Streak& other) const { return how == other.how && readings == other.readings; }
        bool operator!=(const Streak& other) const { return !(*this == other); }
    };
    // By path.
    using Streaks = std::map<std::string, Streak>;

    // What a folder whose playlist file could not be read holds back.
    enum class HoldBack {
        // Every playlist: the folder may hold any, and is new to the library
        // or its unread state may soon pass.
        Any,
        // Only the playlists known to be in it: it stayed unread the same
        // way at readings in a row, and holding back every playlist would
        // stop the user's new ones for good.
        Known,
        // None: its playlist file answered whole in a form this version
        // cannot read; no reading of this version will show what it holds,
        // and a playlist held back for it would never be sent.
        None,
    };
    // Why a path could not be read, as far as the user can act on it; the
    // screens name it by its number.
    enum class Reason : int {
        // No answer came: the link was lost, or the watch failed on its side.
        Unreached = 0,
        // The watch answered, refusing the listing or the playlist file.
        Refused = 1,
        // Its playlist file answered whole in a form this version cannot read.
        UnreadableForm = 2,
        // A removal of ours failed on the way, and whether it took the
        // playlist file is not known yet.
        RemovalInDoubt = 3,
    };

    // The readings in a row that find a path unread the same way before its
    // folder holds back only the playlists known to be in it.
    static constexpr unsigned kReadingsBeforeBound = 3;

    // A reading begins: what it found of each path is not known yet.
    void beginReading();
    // The reading leaves the path unread, whatever the reason: an answer of
    // the watch about the path itself is counted apart (noteUnread).
    void noteLeftUnread(const std::string& path);
    // The reading found the path unread, the way its error tells (how);
    // counted once a reading. unreadableForm: it answered whole in a form
    // this version cannot read. True when this count completed the bound.
    bool noteUnread(const std::string& path, int how, bool unreadableForm);
    // The reading read the path.
    void noteRead(const std::string& path);
    // A removal of ours asked the watch to delete the path, and neither its
    // answer nor a listing since showed whether it went.
    void noteDeleteInDoubt(const std::string& path);
    // A reading begins that settles every delete in doubt: the listings of
    // their folders, or the deletes tried again, note those still in doubt.
    void forgetDeletesInDoubt();

    // The paths this reading leaves unread, in byte order.
    const std::set<std::string>& unread() const { return unread_; }
    bool isUnread(const std::string& path) const { return unread_.count(path) != 0; }
    // How the readings in a row up to the last found the path unread.
    Streak streakOf(const std::string& path) const;
    // What the folder of an unread playlist file holds back.
    HoldBack holdBackOf(const std::string& path) const;
    // Why the path is unread, or its delete in doubt.
    Reason reasonOf(const std::string& path) const;
    bool deleteInDoubt(const std::string& path) const;
    // The paths whose delete is in doubt, in byte order.
    std::set<std::string> deletesInDoubt() const;

    // What outlasts the process; restore takes it back, but for a path that
    // this process has found read or unread since.
    Streaks lasting() const;
    void restore(const Streaks& streaks);

private:
    struct Entry {
        Streak streak;
        // This reading counted the streak already.
        bool counted = false;
        bool unreadableForm = false;
        bool deleteInDoubt = false;
        // This process found the path read or unread: what a file of an
        // earlier process says of it is older.
        bool seen = false;
    };

    const Entry* find(const std::string& path) const;

    std::map<std::string, Entry> entries_;
    std::set<std::string> unread_;
};

}  // namespace Music
