#pragma once

#include "music/sync/watchlibrary/RefusedDeletes.h"
#include "webdav/Client.h"
#include "webdav/FolderContent.h"
#include "webdav/ObjectInfo.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Music {

// Every delete the watch's library makes: a playlist's folder whole, the
// files of a playlist's folder that its playlist does not use, a stray file
// of the music root. A folder goes in the one order that never leaves files
// in it without their playlist: its other files first, each tried whatever
// the others answered, then its playlist file once every other one went,
// then the folder. A playlist whose file stays names files that may be gone:
// it is still the library's, read as one whose tracks are missing, and its
// removal is tried again. A folder is deleted only when its listing
// showed what it holds and each of those went first: a DELETE of a folder
// takes whatever it still holds, and a listing whose entries lie outside
// the folder (a store that folds letter case, asked for another spelling of
// the folder, lists its files under their own) may leave out every one. What
// a removal leaves is said, so that the library knows whether the playlist
// is still there and what the watch still holds outside any playlist. A
// file whose delete the watch answered with a failure is looked for again in
// a listing of its folder, and by its own request if the listing leaves it
// out, before the playlist file is asked for, as
// the playlist file goes only once every other file went; the playlist file
// at once, as the folder's delete depends on it. Each request goes through
// WatchDeletes.
class PlaylistFolderRemoval {
public:
    // The playlist file of a playlist folder of the music root.
    explicit PlaylistFolderRemoval(const WebDav::Path& playlistFile);

    // Lists the folder first: one that cannot be listed keeps everything,
    // the playlist whole, and the removal answers the failure. Held: the
    // watch is known to hold the file, as the library read or wrote it and
    // nothing of this program deleted it since; a 404 on the folder, or a
    // listing that leaves the file out, contradicts that and keeps
    // everything too. Otherwise a 404 on the folder says the playlist is
    // gone when the file's own request answers 404 as well. Then as run with
    // the listing.
    WebDav::Result<> run(WebDav::Client& client, bool held);
    // With the folder's listing as read before.
    WebDav::Result<> run(WebDav::Client& client, const std::shared_ptr<WebDav::FolderContent>& listing);
    // After a 404 on the folder: the playlist is gone (playlistFileGone)
    // when the file's own request answers 404 too; otherwise it stays whole,
    // and the failure is answered.
    WebDav::Result<> confirmGone(WebDav::Client& client);
    // Keeps the playlist and its folder and deletes the folder's listed
    // files and folders that are not used. A refusal does not stop it: its
    // first one is answered once the others were tried; a lost link ends it.
    WebDav::Result<> removeUnused(WebDav::Client& client, const WebDav::FolderContent& listing,
                                  const std::set<WebDav::Path>& used);

    // Deletes a file the listing shows directly in its folder, and nothing
    // else.
    static WebDav::Result<> removeFile(WebDav::Client& client, const WebDav::FolderContent& listing,
                                       const WebDav::ObjectInfo& file);
    // Whether every entry of the listing but the folder's own lies directly
    // in the folder.
    static bool showsWhatItHolds(const WebDav::FolderContent& listing);

    // The playlist file is gone: the playlist is no longer on the watch,
    // whatever the rest of the removal did.
    bool playlistFileGone() const { return playlistFileGone_; }
    // The removal asked the watch to delete the playlist file: whatever the
    // answer, the file may be gone by this program's own hand, and a listing
    // that leaves it out contradicts nothing.
    bool askedPlaylistFileDelete() const { return askedPlaylistFileDelete_; }
    // The watch answered the playlist file's delete with a failure, and a
    // listing or the file's own answer after it showed the file still there:
    // the library knows it as well as before the delete.
    bool playlistFileKept() const { return playlistFileKept_; }
    // The watch answered the playlist file's delete with a failure, and the
    // folder could not be listed after it, or its listing left the file out
    // and the file's own request failed: the playlist may be gone or still
    // there without the files that went before it, and the folder stays.
    bool playlistFileInDoubt() const { return playlistFileInDoubt_; }
    // The bytes of the listed files the watch still holds, known from the
    // listings; a folder that could not be listed counts none.
    uint64_t strayBytes() const;
    // The same files by path, with their listed lengths.
    std::map<std::string, uint64_t> strayFiles() const;
    // The folder was listed: the stray bytes are all it still holds.
    bool listedFolder() const { return listedFolder_; }
    // The bytes of the folder's own listed files, its playlist file aside,
    // that the removal took: the watch answered their delete with success,
    // or a listing after a failed one left them out and their own request
    // answered 404. A listing taken before
    // the removal counts them no longer, whatever else later leaves the
    // folder unread.
    uint64_t removedBytes() const { return removedBytes_ + refused_.goneBytes(); }
    // The folder's own listed files whose delete the watch answered with
    // success.
    const std::set<std::string>& removedFiles() const { return removedFiles_; }
    // A folder the listings showed answered 404, and no listing after it
    // settled that: those listings prove nothing of what the folder holds,
    // the playlist file included.
    bool listingContradicted() const { return listingContradicted_; }
    // The files whose delete the watch answered with a failure and that no
    // listing showed to be gone or still there.
    std::set<std::string> inDoubt() const { return refused_.inDoubt(); }
    // Whether a listing of the folder was taken, and the subfolders such a
    // listing showed that are still there: no byte of their files is
    // counted, as no listing of theirs came whole.
    bool sawFolderListing() const { return sawFolderListing_; }
    std::set<WebDav::Path> subfoldersLeft() const;

private:
    // The watch keeps files two folders below its root; a tree this deep is
    // far beyond anything it writes.
    static constexpr size_t MaxTreeDepth = 8;

    // Notes the subfolders a listing of the folder shows.
    void noteSubfolders(const WebDav::FolderContent& listing);
    // The listed children but the playlist file, each tried whatever the
    // others answered; a lost link ends it. The first failure is answered.
    WebDav::Result<> removeChildren(WebDav::Client& client, const WebDav::FolderContent& listing, size_t depth);
    // The listed children but the playlist file, then the folder.
    WebDav::Result<> removeListed(WebDav::Client& client, const WebDav::FolderContent& listing, size_t depth);
    // The folder whose listed children went.
    WebDav::Result<> removeFolderItself(WebDav::Client& client, const WebDav::FolderContent& listing, size_t depth);
    // A listed file, or a listed folder with what its own listing shows.
    WebDav::Result<> removeChild(WebDav::Client& client, const WebDav::ObjectInfo& child, size_t depth);
    // Counts a listed file of the folder whose delete the watch carried out.
    void noteRemoved(const WebDav::ObjectInfo& child);
    // Counts the listed children but the playlist file as left on the watch.
    void keepListed(const WebDav::FolderContent& listing);
    // Notes a child whose removal failed as left on the watch: a file whose
    // DELETE was answered, as one the watch may have deleted.
    void keepRefused(const WebDav::ObjectInfo& child, const WebDav::Result<>& removal);
    // Notes the playlist file as in doubt after its delete and the folder's
    // listing, or the file's own request, failed; answers that failure when
    // it lost the link, else the delete's.
    WebDav::Result<> leaveInDoubt(const WebDav::Result<>& deleted, WebDav::Error listing);
    // After a 404 on the delete of a folder its listing just showed: a
    // listing taken now decides. A 404 agrees that the folder is gone; one
    // that shows it without the playlist file stands against the delete's
    // answer, and the folder stays with what it shows; anything else leaves
    // the first listing contradicted.
    WebDav::Result<> settleFolderNotFound(WebDav::Client& client, const WebDav::FolderContent& listing,
                                          size_t depth);
    // Looks for the files whose delete was answered with a failure; a lost
    // link on the way is answered, else what the removal answered.
    WebDav::Result<> settle(WebDav::Client& client, const WebDav::Result<>& removal);

    WebDav::Path playlistFile_;
    bool playlistFileGone_ = false;
    bool askedPlaylistFileDelete_ = false;
    bool playlistFileKept_ = false;
    bool playlistFileInDoubt_ = false;
    bool listedFolder_ = false;
    bool listingContradicted_ = false;
    bool sawFolderListing_ = false;
    // The listed children left on the watch, by path, but those whose delete
    // the watch answered with a failure (refused_).
    std::map<std::string, uint64_t> strayFiles_;
    uint64_t removedBytes_ = 0;
    std::set<std::string> removedFiles_;
    RefusedDeletes refused_;
    std::set<WebDav::Path> subfolders_;
    std::set<WebDav::Path> removedFolders_;
};

}  // namespace Music
