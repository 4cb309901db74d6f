#pragma once

#include "music/sync/watchlibrary/PathRecord.h"
#include "webdav/Error.h"
#include "webdav/FolderContent.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Music {

class PlaylistFolderRemoval;
class RemotePlaylist;

// What the last refresh or save of a playlist found in its folder beside the
// playlist file, and what it left undone although the watch answered: kept
// in the record of paths, as the entry of the playlist file, and nothing of
// its own.
class PlaylistFolderAccount {
public:
    PlaylistFolderAccount(std::shared_ptr<PathRecord> paths, std::string playlistFile);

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
    void forgetSubfolders() { facts().uncountedSubfolders.clear(); }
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
    // Takes what a removal showed of the playlist file into the record, as
    // the file's own delete: left in doubt, or settled (gone, or shown still
    // there). One that could not tell leaves the doubt of an earlier removal
    // as it was.
    void notePlaylistFile(const PlaylistFolderRemoval& removal);
    // The playlist file was written whole: whatever a removal left in doubt,
    // the watch holds it now.
    void notePlaylistFileWritten();
    // A removal that listed the folder counts all it still holds.
    void forgetStrayBytes() { facts().strayFiles.clear(); }

    // See the updater's accessors of the same names.
    const std::optional<WebDav::Error>& refused() const { return facts().refused; }
    uint64_t strayBytes() const;
    // The same files by path, with their listed lengths.
    const std::map<std::string, uint64_t>& strayFiles() const { return facts().strayFiles; }
    bool folderRead() const { return facts().folderRead; }
    // The files named were sent again since the listing: what was sent
    // replaced what it showed of them.
    uint64_t listedBytes(const std::set<std::string>& sentAgain = {}) const;
    // The lengths the listing showed, by file, of the files it counts in
    // listedBytes: not those a removal took since, nor those sent again.
    std::map<std::string, uint64_t> listedFiles(const std::set<std::string>& sentAgain = {}) const;
    bool holdsUncountedSubfolder() const { return !facts().uncountedSubfolders.empty(); }
    bool listedBeforeWrite() const { return facts().listedBeforeWrite; }
    const std::set<std::string>& filesInDoubt() const { return facts().filesInDoubt; }
    // The bytes of the playlist's present tracks that a removal of this
    // program took and the listing of the last refresh left out: the
    // watch's answer and its listing agree that they are gone, whatever a
    // copy of the playlist kept from before lists.
    uint64_t goneBytes(const RemotePlaylist& playlist) const;

private:
    using Facts = PathRecord::FolderFacts;

    Facts& facts() const { return paths_->entries_[playlistFile_].folder; }

    const std::shared_ptr<PathRecord> paths_;
    const std::string playlistFile_;
};

}  // namespace Music
