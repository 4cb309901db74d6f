#pragma once

#include "music/library/RemotePlaylist.h"
#include "webdav/Client.h"

#include <map>
#include <memory>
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
    WebDav::Result<> save(WebDav::Client& client, const PlaylistMap& playlists);
    // Whether the watch's document, as last read or written, lists exactly
    // the tracks of the playlists.
    bool agreesWith(const PlaylistMap& playlists) const;

    // The tracks on the watch, once each: a track of the same key and the
    // same title, artist, album and duration as one taken before is left out.
    static std::vector<RemoteTrackPtr> collectTracks(const PlaylistMap& playlists);

private:
    AllTracksPlaylistUpdater() = default;

    std::string identifier_;
    bool loaded_ = false;
};

}  // namespace Music
