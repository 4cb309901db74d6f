#pragma once

#include "webdav/Error.h"
#include "webdav/Path.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Music {

// What the program knows of each path of one watch's music library, file or
// folder, in one place: the length it was last listed, read whole or written
// at; whether a read found it absent; whether a write of ours is in doubt;
// of a playlist file, the copies the watch may hold in it, what its folder
// holds beside it and what a write left there; of an audio file, what this
// program sent into it and since when the library does not count it; how the
// readings in a row found a path unread, and whether this reading found its
// body whole in a form this version cannot read; the deletes the watch
// answered without proof of what became of the path; and the marks of the
// reading. The rules of the library ask it their questions, and the views of
// one kind of path (KnownPlaylistFile, PlaylistFolderAccount, FilesSent) keep
// nothing of their own. What outlasts the process (the unread streaks) goes
// into the folder notes' file with the notes, and comes back from it. Used
// on the device's run-loop thread only, as the cache is.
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

    // What a delete of ours rests on, as WatchDeletes sends it.
    enum class DeleteGround {
        // A listing just showed the path.
        Listed,
        // A folder whose listed content went.
        EmptiedFolder,
        // An audio file a plan no longer keeps.
        Planned,
    };
    // What a listing of the path's folder, taken after its delete answered
    // 404, showed of it.
    enum class ListingAfter {
        // None was taken, or it failed.
        None,
        // It names what is not directly in the folder, and may leave out
        // anything (a store that folds letter case, asked for another
        // spelling of the folder, lists its files under their own).
        Unproven,
        // It shows the path still there.
        ShowsPath,
        // It shows the folder's own content, without the path.
        LeavesOut,
    };
    // What a 404 on a delete of ours proves of the path.
    enum class NotFound {
        Gone,
        // Nothing: the delete failed, and the path may still be there.
        Failure,
        // The removal settles it with a listing of its own; answered as the
        // watch answered.
        Unsettled,
    };

    // What the reading and the writes mark a path as, until they take it
    // back.
    enum class Mark : unsigned {
        // A folder whose listing the reading read, and whose files it
        // settled: the upload record forgets what it names there and the
        // library does not list. A folder the reading did not read keeps
        // what the record says of it.
        Settled = 1,
        // A playlist file whose master entry holds its place and name but
        // waits for the identifier of the desired document: a sync sets the
        // desired playlist after every track, and its document is made only
        // when the master playlist is written or the loaded copy is about to
        // change.
        UnresolvedEntry = 2,
        // A playlist file of a folder a listing of the root showed since the
        // last reading that got to its end: a reading that stops after the
        // listing reads none of them, and the next one must not take a
        // folder its listing leaves out for gone.
        ListedUnread = 4,
    };

    // The readings in a row that find a path unread the same way before its
    // folder holds back only the playlists known to be in it.
    static constexpr unsigned kReadingsBeforeBound = 3;

    // Whether a delete of ours may reach the path: only what lies below the
    // music root, never the root itself nor anything beside it.
    static bool mayDelete(const std::string& path);
    // What a 404 on a delete proves, by what it rests on and what a listing
    // taken after showed. A 404 on its own proves nothing: the path may have
    // gone by another hand, or a store that folds letter case may answer for
    // another spelling. It counts as gone only where a listing agrees.
    static NotFound provenByNotFound(DeleteGround ground, ListingAfter after);

    // A listing showed the path at this length (0: it gave none).
    void noteListed(const std::string& path, uint64_t length);
    // A read of the path answered with a body whole, or with a 404
    // (absent), which does not prove the watch holds none.
    void noteReadAnswer(const std::string& path, bool absent);
    // The read was taken as what the path holds: a body of this length
    // (none: no body, or an empty one).
    void noteReadWhole(const std::string& path, std::optional<uint64_t> length);
    // A write of ours is about to change the path, or the watch answered
    // one with a failure: until it stores one, or a read takes what the path
    // holds, its content is not known.
    void noteWriteInDoubt(const std::string& path);
    // The write is sent, whatever its answer: the watch may hold it from
    // now on, at either length.
    void noteWriteSent(const std::string& path);
    // The watch stored the write, of this length.
    void noteWritten(const std::string& path, uint64_t length);

    void setMark(const std::string& path, Mark mark, bool on = true);
    bool hasMark(const std::string& path, Mark mark) const;
    // Takes the mark back; whether the path bore it.
    bool takeMark(const std::string& path, Mark mark);
    // The paths bearing the mark, in byte order.
    std::set<std::string> pathsMarked(Mark mark) const;
    void clearMark(Mark mark);

    // Of a playlist file: the bytes its folder holds that no playlist lists,
    // as the last step that listed the folder found it, since the last
    // reading began.
    void setFolderStrayBytes(const std::string& playlistFile, uint64_t bytes);
    std::map<std::string, uint64_t> folderStrayBytes() const;
    std::optional<uint64_t> findFolderStrayBytes(const std::string& playlistFile) const;
    void forgetFolderStrayBytes();
    // Of a playlist file: the audio files its loaded playlist listed before
    // a write of the file that lists them no more, by path. The watch holds
    // them until a listing of the folder settles them, outside any playlist.
    std::map<std::string, uint64_t>& tracksLeftBy(const std::string& playlistFile);
    const std::map<std::string, uint64_t>* findTracksLeftBy(const std::string& playlistFile) const;
    std::map<std::string, std::map<std::string, uint64_t>> tracksLeft() const;
    void forgetTracksLeftBy(const std::string& playlistFile);
    void forgetTracksLeft();

    // A reading begins: what it found of each path is not known yet.
    void beginReading();
    // The reading leaves the path unread, whatever the reason: an answer of
    // the watch about the path itself is counted apart (noteUnread).
    void noteLeftUnread(const std::string& path);
    // A read of the path found its body whole, as its listing gives it, in
    // a form this version cannot read: until the next reading, or a read
    // of it, no reading of this version shows what it holds.
    void noteUnreadableForm(const std::string& path);
    // The reading found the path unread, the way its error tells (how);
    // counted once a reading. True when this count completed the bound.
    bool noteUnread(const std::string& path, int how);
    // The reading read the path.
    void noteRead(const std::string& path);
    // A removal of ours asked the watch to delete the path, and neither its
    // answer nor a listing since showed whether it went.
    void noteDeleteInDoubt(const std::string& path);
    // An answer or a listing since showed whether the path went, or a write
    // of ours made it anew: its delete is no longer in doubt.
    void noteDeleteSettled(const std::string& path);
    // A reading begins that settles every delete in doubt: the listings of
    // their folders, or the deletes tried again, note those still in doubt.
    // Those of the paths kept are settled apart, by a step of the reading
    // that may not come (a playlist file's, by the refresh of its folder).
    void forgetDeletesInDoubt(const std::set<std::string>& kept = {});

    // The length the path was last listed, read whole or written at; 0 when
    // none is known.
    uint64_t knownLength(const std::string& path) const;
    // A read found the path absent, and nothing was read of it nor sent to
    // it since.
    bool foundAbsent(const std::string& path) const;
    // A write of ours is in doubt: what the path holds may be one no
    // reading read, the earlier content or a part of the write.
    bool writeInDoubt(const std::string& path) const;

    // The paths this reading leaves unread, in byte order.
    const std::set<std::string>& unread() const { return unread_; }
    bool isUnread(const std::string& path) const { return unread_.count(path) != 0; }
    // How the readings in a row up to the last found the path unread.
    Streak streakOf(const std::string& path) const;
    // What the folder of an unread playlist file holds back.
    HoldBack holdBackOf(const std::string& path) const;
    // Why the path is unread, or its delete in doubt.
    Reason reasonOf(const std::string& path) const;
    // The paths whose delete is in doubt, in byte order.
    std::set<std::string> deletesInDoubt() const;

    // What outlasts the process; restore takes it back, but for a path that
    // this process has found read or unread since.
    Streaks lasting() const;
    void restore(const Streaks& streaks);

private:
    // Read and note what is known of one playlist file and its folder.
    friend class FilesSent;
    friend class KnownPlaylistFile;
    friend class PlaylistFolderAccount;

    // Of an audio file of a playlist folder, what this program sent into it
    // (by its last length) that the library may not count yet: since a
    // listing of its folder last showed what was sent there, since the
    // folders were last noted, and since the reservation of room was last
    // posted; a file a later listing showed that was not sent counts since
    // the reservation too, by its listed length.
    struct Sent {
        uint64_t length = 0;
        bool sinceListing = false;
        bool sinceNoted = false;
        std::optional<uint64_t> sinceReserved;
        // A listing of its folder showed it, or it was sent once a listing
        // of its folder was counted.
        bool known = false;
    };

    // Of a playlist file: what the last refresh or save of its playlist
    // found in its folder beside it, and what it left undone although the
    // watch answered.
    struct FolderFacts {
        std::optional<WebDav::Error> refused;
        // The files the folder holds that no playlist lists, by path.
        std::map<std::string, uint64_t> strayFiles;
        bool folderRead = false;
        uint64_t listedBytes = 0;
        // The lengths the listing showed, by file.
        std::map<std::string, uint64_t> listedFiles;
        std::set<WebDav::Path> uncountedSubfolders;
        bool listedBeforeWrite = false;
        std::set<std::string> filesInDoubt;
        // The files a removal took that no listing has shown since.
        std::set<std::string> removedFiles;
    };

    struct Entry {
        uint64_t knownLength = 0;
        bool foundAbsent = false;
        bool writeInDoubt = false;
        // Of a playlist file: the bytes the watch is known to hold in it, as
        // last read or written; none when unknown. After a write the watch
        // failed, the copies it may hold and still be taken: the one held
        // before and the one sent.
        std::optional<std::vector<char>> heldCopy;
        std::vector<std::vector<char>> trustedCopies;
        // A listing showed it, or it was read or written, and no removal of
        // ours took it or asked its delete since.
        bool known = false;
        // The last refresh could not tell whether the watch holds a file
        // here that the library has not read.
        bool mayHoldUnreadFile = false;
        // A write of ours that would have made the file did not come back
        // done, and no reading or removal settled it since.
        bool mayHoldWrittenFile = false;
        // The library made the file where its readings found none.
        bool newCopy = false;
        FolderFacts folder;
        Sent sent;
        // Of a folder: a listing of it was counted (FilesSent::shown), which
        // tells what it held before what was sent since.
        bool listedOnce = false;
        unsigned marks = 0;
        std::optional<uint64_t> folderStrayBytes;
        std::map<std::string, uint64_t> tracksLeft;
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
    // Calls with each entry directly in the folder, in path order.
    template <typename Entries, typename Call>
    static void forEachIn(Entries& entries, const std::string& folder, Call call);

    std::map<std::string, Entry> entries_;
    std::set<std::string> unread_;
};

template <typename Entries, typename Call>
void PathRecord::forEachIn(Entries& entries, const std::string& folder, Call call) {
    const std::string prefix = folder + "/";
    for (auto entry = entries.lower_bound(prefix); entry != entries.end(); ++entry) {
        if (entry->first.compare(0, prefix.size(), prefix) != 0)
            break;
        if (entry->first.find('/', prefix.size()) == std::string::npos)
            call(entry->first, entry->second);
    }
}

}  // namespace Music
