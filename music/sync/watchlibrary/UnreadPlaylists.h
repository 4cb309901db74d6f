#pragma once

#include "music/library/PlaylistDescription.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/UnreadFolders.h"
#include "webdav/Path.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Music {

class RemotePlaylistUpdater;
class UploadRecord;

// The playlist files the last reading could not read, and what the library
// keeps of each meanwhile: what it last held of the file, or else what the
// screens were last shown of it, so that the playlist stays in the
// reservation, the rows and the all-tracks playlist. Also how each was found
// unread at the readings in a row up to the last, which bounds what its
// folder holds back.
class UnreadPlaylists {
public:
    using Updaters = std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>>;

    // The readings in a row that find a folder unread the same way before it
    // holds back only the playlists known to be in it.
    static constexpr unsigned kReadingsBeforeBound = 3;

    // What the screens were last shown; each playlist is kept by its file.
    void setLastShown(const std::map<std::string, std::shared_ptr<const RemotePlaylist>>& playlists);

    // Notes the playlist file as unread; its updater (none: a path that is
    // no playlist file) keeps what it last held, or else what the screens
    // were last shown.
    void keep(const std::string& path, RemotePlaylistUpdater* updater);
    // Counts the reading that found the file unread, the way its error tells
    // (how), once a reading; the notes tell how the readings before this
    // process found it. unreadableForm: the file answered whole in a form
    // this version cannot read.
    void countUnread(const std::string& path, int how, bool unreadableForm, FolderNotes& notes);
    // How the readings in a row up to the last found the file unread; no
    // readings once one read it.
    FolderNotes::UnreadStreak streakOf(const std::string& path) const;
    // This program's own removal took the playlist file and its folder:
    // what the screens were last shown of it no longer stands for the watch.
    void forgetShown(const std::string& path);
    // Notes the file as read.
    void markRead(const std::string& path);
    // A reading begins.
    void clear();

    // Whether the playlist file stays as it is, whatever is set for it: what
    // a run sets for an unread file holds only the tracks it saw, and its
    // folder may hold more, which a rewrite would leave unlisted for the next
    // reading to delete; nor is a folder removed that could not be listed.
    bool keepsAsItIs(const std::string& path) const;

    bool empty() const { return files_.empty(); }
    // The playlist files of what the screens were last shown.
    std::set<std::string> lastShownFiles() const;
    bool contains(const std::string& path) const { return files_.count(path) != 0; }
    const std::set<std::string>& files() const { return files_; }
    // Their folders, in path order.
    std::vector<WebDav::Path> folders() const;
    // The folders of those the updaters hold nothing of, in path order.
    std::vector<WebDav::Path> unknownFolders(const Updaters& updaters) const;
    // Which playlists their folders may hold, by what the updaters hold of
    // them, else what the notes of the folders say they held, and by the
    // record (none: no record). inDoubt: playlist files taken as unread as
    // well.
    UnreadFolders contents(const Updaters& updaters, FolderNotes& notes, UploadRecord* record,
                           const std::set<std::string>& inDoubt = {}) const;
    // Whether a folder of theirs may hold the playlist, by the same.
    bool mayHold(const PlaylistDescription& description, const Updaters& updaters, FolderNotes& notes,
                 UploadRecord* record) const;

    // The files the master does not name (named: the files it does) whose
    // playlist a folder of theirs may hold. Each stays out of the master
    // until that folder is read: named, it would outrank the copy the master
    // names there, and the merge of copies would delete that one.
    std::vector<std::string> unnamedCopies(const Updaters& updaters, const std::set<std::string>& named,
                                           FolderNotes& notes, UploadRecord* record) const;

private:
    // What each file's folder holds back, by its streak and form.
    UnreadFolders::HoldBacks holdBacks(const std::set<std::string>& files) const;
    // Why each file could not be read at this reading; of the files in
    // doubt besides, that a removal left them so.
    UnreadFolders::Reasons reasons(const std::set<std::string>& inDoubt) const;

    std::set<std::string> files_;
    std::map<std::string, std::shared_ptr<const RemotePlaylist>> lastShown_;
    // Of every file this process found unread or read since, the streak:
    // outlasts the readings, which the streak counts.
    std::map<std::string, FolderNotes::UnreadStreak> streaks_;
    // The files whose streak this reading counted already.
    std::set<std::string> counted_;
    // The files this reading found in a form this version cannot read.
    std::set<std::string> unreadableForms_;
};

}  // namespace Music
