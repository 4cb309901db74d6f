#pragma once

#include "webdav/Error.h"
#include "webdav/FolderContent.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace Music {

class PlaylistFolderRemoval;
class RemotePlaylist;

// What the last refresh or save of a playlist found in its folder beside the
// playlist file, and what it left undone although the watch answered.
class PlaylistFolderAccount {
public:
    // A refresh starts: nothing of the folder is read yet; the subfolders
    // the last listing showed, and the files removals took, stay until a
    // listing replaces them.
    void startRefresh();
    // A save starts.
    void startSave();

    // Keeps the first refusal of a step the watch answered; a lost link or
    // a cancellation passes through, as it ends the work.
    WebDav::Result<> noteRefusal(const WebDav::Result<>& result);
    // Counts what the folder's listing shows beside the playlist file: the
    // folder is read.
    void countListing(const WebDav::FolderContent& listing, const WebDav::Path& playlistFile);
    // Counts a file the listing left out that its own request then showed.
    void countShown(const WebDav::ObjectInfo& file);
    // The listing left out what the folder holds, by how much is not known:
    // the folder is not read.
    void doubtListing();
    // No folder, so no subfolder.
    void forgetSubfolders() { uncountedSubfolders_.clear(); }
    // Counts the listed files beside the playlist file, and apart those
    // that no playlist lists, before a write of the file.
    void countBeforeWrite(const WebDav::FolderContent& listing, const WebDav::Path& playlistFile,
                          const std::set<WebDav::Path>& listedByPlaylist);
    // Takes what a removal left on the watch outside any playlist.
    void keepLeftOver(const PlaylistFolderRemoval& removal);
    // Takes only the files a removal took, and those it left in doubt: a
    // removal that stopped with the playlist file kept leaves the files it
    // could not take listed by the playlist.
    void noteRemoved(const PlaylistFolderRemoval& removal);
    // Takes what a removal showed of the playlist file: left in doubt, or
    // settled (gone, or shown still there). One that could not tell leaves
    // the doubt of an earlier removal as it was.
    void notePlaylistFile(const PlaylistFolderRemoval& removal);
    // The playlist file was written whole.
    void notePlaylistFileWritten() { playlistFileInDoubt_ = false; }
    // A removal that listed the folder counts all it still holds.
    void forgetStrayBytes() { strayFiles_.clear(); }

    // See the updater's accessors of the same names.
    const std::optional<WebDav::Error>& refused() const { return refused_; }
    uint64_t strayBytes() const;
    // The same files by path, with their listed lengths.
    const std::map<std::string, uint64_t>& strayFiles() const { return strayFiles_; }
    bool folderRead() const { return folderRead_; }
    // The files named were sent again since the listing: what was sent
    // replaced what it showed of them.
    uint64_t listedBytes(const std::set<std::string>& sentAgain = {}) const;
    // The lengths the listing showed, by file, of the files it counts in
    // listedBytes: not those a removal took since, nor those sent again.
    std::map<std::string, uint64_t> listedFiles(const std::set<std::string>& sentAgain = {}) const;
    bool holdsUncountedSubfolder() const { return !uncountedSubfolders_.empty(); }
    bool listedBeforeWrite() const { return listedBeforeWrite_; }
    const std::set<std::string>& filesInDoubt() const { return filesInDoubt_; }
    bool playlistFileInDoubt() const { return playlistFileInDoubt_; }
    // The bytes of the playlist's present tracks that a removal of this
    // program took and the listing of the last refresh left out: the
    // watch's answer and its listing agree that they are gone, whatever a
    // copy of the playlist kept from before lists.
    uint64_t goneBytes(const RemotePlaylist& playlist) const;

private:
    std::optional<WebDav::Error> refused_;
    // The files the folder holds that no playlist lists, by path.
    std::map<std::string, uint64_t> strayFiles_;
    bool folderRead_ = false;
    uint64_t listedBytes_ = 0;
    // The lengths the listing showed, by file.
    std::map<std::string, uint64_t> listedFiles_;
    std::set<WebDav::Path> uncountedSubfolders_;
    bool listedBeforeWrite_ = false;
    std::set<std::string> filesInDoubt_;
    bool playlistFileInDoubt_ = false;
    // The files a removal took that no listing has shown since.
    std::set<std::string> removedFiles_;
};

}  // namespace Music
