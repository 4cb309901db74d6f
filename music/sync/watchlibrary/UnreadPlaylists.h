#pragma once

#include "music/library/PlaylistDescription.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/PathRecord.h"
#include "music/sync/watchlibrary/UnreadFolders.h"
#include "webdav/Path.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Music {

class RemotePlaylistUpdater;
class UploadRecord;

// The playlist files the last reading could not read, as the record of
// paths tells, and what the library keeps of each meanwhile: what it last
// held of the file, or else what the screens were last shown of it, so that
// the playlist stays in the reservation, the rows and the all-tracks
// playlist; and which playlists their folders may hold.
class UnreadPlaylists {
public:
    using Updaters = std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>>;

    explicit UnreadPlaylists(PathRecord& paths) : paths_(paths) {}

    // What the screens were last shown; each playlist is kept by its file.
    void setLastShown(const std::map<std::string, std::shared_ptr<const RemotePlaylist>>& playlists);

    // Notes the playlist file as unread; its updater (none: a path that is
    // no playlist file) keeps what it last held, or else what the screens
    // were last shown.
    void keep(const std::string& path, RemotePlaylistUpdater* updater);
    // Counts the reading that found the file unread, the way its error tells
    // (how), once a reading.
    void countUnread(const std::string& path, int how);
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

    bool empty() const { return files().empty(); }
    // The playlist files of what the screens were last shown.
    std::set<std::string> lastShownFiles() const;
    bool contains(const std::string& path) const { return paths_.isUnread(path); }
    const std::set<std::string>& files() const { return paths_.unread(); }
    // Their folders, in path order.
    std::vector<WebDav::Path> folders() const;
    // The folders of those the updaters hold nothing of, in path order.
    std::vector<WebDav::Path> unknownFolders(const Updaters& updaters) const;
    // Which playlists their folders may hold, by what the updaters hold of
    // them, else what the notes of the folders say they held, and by the
    // record (none: no record).
    UnreadFolders contents(const Updaters& updaters, FolderNotes& notes, UploadRecord* record) const;
    // The same, with the playlist files the updaters hold whose removal the
    // watch may or may not have carried out: each is kept whole for the room
    // and the master's entry, but to the screens it is as unread as a folder
    // the reading could not read, as a copy shown from it is only what the
    // library knew before. None when there is neither.
    std::optional<UnreadFolders> shown(const Updaters& updaters, FolderNotes& notes, UploadRecord* record) const;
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
    // Why each file could not be read at this reading, or is in doubt.
    UnreadFolders::Reasons reasons(const std::set<std::string>& files) const;
    // The folders of the files, holding back what the unread ones do.
    UnreadFolders contentsOf(const std::set<std::string>& files, const Updaters& updaters, FolderNotes& notes,
                             UploadRecord* record) const;

    PathRecord& paths_;
    std::map<std::string, std::shared_ptr<const RemotePlaylist>> lastShown_;
};

}  // namespace Music
