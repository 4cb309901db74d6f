#pragma once

#include "music/sync/jspf/PersonalPlaylistParser.h"
#include "webdav/Client.h"
#include "webdav/FolderContent.h"
#include "webdav/ObjectInfo.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Music {

class KnownPlaylistFile;
class PlaylistFolderAccount;
class RemotePlaylist;

// Reads a playlist's folder and its playlist file, and judges what the
// answers prove: the playlist the file holds, none, or nothing at all (the
// folder is unread). What the reading learns of the file and of the folder
// is noted as it goes, in the knowledge and the account it is given.
class PlaylistFileReader {
public:
    // Finds the watch's files in the listing of the playlist's folder, and
    // only there.
    class ParserDelegate : public JSPF::PersonalPlaylistParser::Delegate {
    public:
        explicit ParserDelegate(std::shared_ptr<WebDav::FolderContent> listing);
        std::shared_ptr<WebDav::ObjectInfo> fileInfo(const WebDav::Path& path) const override;

    private:
        std::shared_ptr<WebDav::FolderContent> listing_;
        // The first listed child of each name: a playlist asks for every
        // one of its tracks.
        std::unordered_map<std::string, std::shared_ptr<WebDav::ObjectInfo>> byName_;
    };

    // What a reading proved.
    struct Reading {
        // The folder's listing; none when the folder is not there.
        std::shared_ptr<WebDav::FolderContent> listing;
        // The playlist the file holds; none when the folder holds no file
        // the library takes.
        JSPF::PersonalPlaylistParser::Parsed parsed;
    };

    // holdsPlaylist: the library holds the playlist the file held.
    PlaylistFileReader(const WebDav::Path& playlistFile, KnownPlaylistFile& file, PlaylistFolderAccount& folder,
                       bool holdsPlaylist);

    // An error when the folder is unread: see RemotePlaylistUpdater::refresh
    // for what leaves it so.
    WebDav::Result<Reading> read(WebDav::Client& client, bool folderListed, bool namedByMaster);

private:
    // The folder's listing, none for a folder that is not there, or the
    // error that leaves it unread. A folder's 404 is taken only when the
    // library knows of no playlist in it, or the file's own request agrees.
    WebDav::Result<std::shared_ptr<WebDav::FolderContent>> listFolder(WebDav::Client& client, bool folderListed,
                                                                      bool namedByMaster);
    // The playlist file the listing shows, read and judged.
    WebDav::Result<JSPF::PersonalPlaylistParser::Parsed> readFile(
        WebDav::Client& client, const std::shared_ptr<WebDav::FolderContent>& listing, bool namedByMaster);
    // The listed file's bytes, judged against its listing and the copies
    // the library trusts.
    WebDav::Result<JSPF::PersonalPlaylistParser::Parsed> judge(
        const std::vector<char>& body, const WebDav::ObjectInfo& listed,
        const std::shared_ptr<WebDav::FolderContent>& listing);
    // The tracks of the playlist in its folder that the listing left out,
    // each asked for on its own: one that answers is added to the listing
    // and counted (true when any was); a 404 leaves it missing. Any other
    // answer leaves the folder unread, its listing not counted.
    WebDav::Result<bool> showLeftOutTracks(WebDav::Client& client, WebDav::FolderContent& listing,
                                           const RemotePlaylist& playlist);
    // A playlist file the library knows of, which an answer now leaves out,
    // leaves the folder unread (error 4).
    WebDav::Result<> keepKnownFile() const;
    // After a listing of the folder that leaves out the playlist file: the
    // file is gone only when the library does not know of it and its own
    // request answers 404, and of a file the master names, a listing taken
    // after that leaves it out again; else the folder is unread (error 4, or
    // the request's failure).
    WebDav::Result<> confirmLeftOut(WebDav::Client& client, bool namedByMaster) const;

    WebDav::Path playlistFile_;
    KnownPlaylistFile& file_;
    PlaylistFolderAccount& folder_;
    bool holdsPlaylist_;
};

}  // namespace Music
