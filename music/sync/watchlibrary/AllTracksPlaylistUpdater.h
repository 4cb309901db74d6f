#pragma once

#include "music/library/RemotePlaylist.h"
#include "webdav/Client.h"
#include "webdav/Path.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Music {

// The watch's playlist of all its tracks. It is written only when its
// document's identifier differs from the one the watch has, which is
// fetched at most once.
class AllTracksPlaylistUpdater {
public:
    // Playlists by identity.
    using PlaylistMap = std::map<std::string, std::shared_ptr<const RemotePlaylist>>;

    static std::shared_ptr<AllTracksPlaylistUpdater> create();

    const std::string& identifier() const { return identifier_; }
    bool isLoaded() const { return loaded_; }

    // Reads the identifier of the watch's document; a file that is not there
    // has none.
    WebDav::Result<> load(WebDav::Client& client);
    // Writes the tracks of the playlists. The tracks the watch's document
    // lists in unknownFolders, folders that could not be read and whose
    // playlists the library does not know, are kept as the document has
    // them; a document that cannot be read is then not written at all, so
    // that no track of theirs is lost, and one that names no file a playlist
    // of the other folders lost is left as it is.
    WebDav::Result<> save(WebDav::Client& client, const PlaylistMap& playlists,
                          const std::vector<WebDav::Path>& unknownFolders = {});
    // Whether the watch's document, as last read or written, lists exactly
    // the tracks of the playlists. After a write answered with a failure it
    // agrees with none.
    bool agreesWith(const PlaylistMap& playlists) const;
    // Whether the watch's document, as last read or written, lists every
    // track of the playlist (a track the same as one of another playlist
    // listed in its place). After a write answered with a failure, only what
    // both the document before and the one sent list counts. Before the
    // document was first read or written, nothing is known against it.
    bool namesWhole(const RemotePlaylist& playlist) const;

    // The tracks on the watch, once each: a track of the same key and the
    // same title, artist, album and duration as one taken before is left out.
    static std::vector<RemoteTrackPtr> collectTracks(const PlaylistMap& playlists);

private:
    AllTracksPlaylistUpdater() = default;

    // Reads the watch's document and adds the tracks it lists in the folders
    // to the tracks to write. False, with nothing added, when the document
    // is not there to keep them from, or when the rest of it already lists
    // exactly the files of the tracks given.
    WebDav::Result<bool> mergeUnknownFolders(WebDav::Client& client, const std::vector<WebDav::Path>& folders,
                                             std::vector<RemoteTrackPtr>& tracks);

    std::string identifier_;
    bool loaded_ = false;
    // The tracks the watch's document lists; none until it was read or
    // written.
    std::optional<std::vector<RemoteTrackPtr>> named_;
};

}  // namespace Music
