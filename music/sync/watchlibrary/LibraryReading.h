#pragma once

#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"
#include "webdav/Path.h"

#include <set>
#include <string>
#include <vector>

namespace Music {

class MasterEntryPaths;
class PersonalMusicCache;
class RemotePlaylistUpdater;

// The reading of the watch's library into the cache: the root's listing, the
// master playlist and every playlist folder, the repair of what they hold
// (master entries reduced to one path, loose files deleted, copies of one
// playlist merged) and the write of what the repair changed. The cache keeps
// the state; a reading lasts one call.
class LibraryReading {
public:
    explicit LibraryReading(PersonalMusicCache& cache);

    // PersonalMusicCache::refreshPlaylist; named: the master names the file.
    WebDav::Result<> refreshPlaylist(WebDav::Client& client, const WebDav::Path& path, bool folderListed,
                                     bool named = false);
    // PersonalMusicCache::update.
    WebDav::Result<> update(WebDav::Client& client);

private:
    // Reads one playlist file and its folder; the folder of a playlist read
    // without files stays until removeEmptied.
    WebDav::Result<> refreshOne(WebDav::Client& client, const WebDav::Path& path, bool folderListed,
                                bool named = false);
    // Takes into the library what a refresh or removal of the updater's file
    // found, or left unread.
    WebDav::Result<> settle(RemotePlaylistUpdater& updater, const WebDav::Result<>& refreshed);
    // Removes the folders of the playlists the refreshes read without files,
    // but those the guard holds back, which stay as read.
    WebDav::Result<> removeEmptied(WebDav::Client& client);
    // The reading of a watch whose music root answers 404: an empty library
    // when the master playlist answers 404 too and the root could be made,
    // otherwise unread; so also when the library knows of playlists on the
    // watch, unless the reading before found the same (doubtedBefore).
    WebDav::Result<> readWithoutRoot(WebDav::Client& client, bool doubtedBefore);
    // Before two 404s are taken for a watch without a library: the root is
    // made, and only when the watch makes it was it not there; else the
    // library is left unread, and an error answered.
    WebDav::Result<> confirmRootAbsent(WebDav::Client& client);
    // The playlist files the library knows the watch to hold without a
    // reading: those it holds, those the screens were last shown, and those
    // of the folders the record names uploads into or the notes tell of.
    std::set<std::string> knownPlaylistFiles();
    // The playlist files the master's entries name, each reduced to its one
    // path, in the master's order; the entries are edited to those paths,
    // and a damaged entry goes; spelling is the root's listing just read.
    std::vector<std::string> reduceMasterEntries(const MasterEntryPaths& spelling);
    // The recorded uploads into the file's folder.
    std::vector<UploadRecord::Upload> recordedUploadsFor(const WebDav::Path& path);
    // Forgets the recorded uploads of the folders read whole; false when the
    // record still holds them.
    bool forgetSettledUploads();
    // Marks the copies the merge let go for removal, once the record forgot
    // their uploads.
    void dropDuplicates(const std::vector<std::string>& files);
    // Keeps them until the next reading, as the record still names them.
    void keepDuplicates(const std::vector<std::string>& files);
    // The new copies a reading of every folder weighed and kept are the
    // playlists' own copies from now on; those that go stay new copies while
    // the watch keeps them.
    void keepNewCopiesWeighed(const std::vector<std::string>& duplicates);

    PersonalMusicCache& cache_;
};

}  // namespace Music
