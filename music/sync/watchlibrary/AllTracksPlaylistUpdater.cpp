#include "music/sync/watchlibrary/AllTracksPlaylistUpdater.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/jspf/JSPFWriter.h"

#include <algorithm>

namespace Music {

namespace {

WebDav::Path allTracksPath() {
    return RemoteFiles::joinPath(RemoteFiles::musicRootPath(), RemoteFiles::playlistFileName());
}

}  // namespace

std::shared_ptr<AllTracksPlaylistUpdater> AllTracksPlaylistUpdater::create() {
    return std::shared_ptr<AllTracksPlaylistUpdater>(new AllTracksPlaylistUpdater());
}

WebDav::Result<> AllTracksPlaylistUpdater::load(WebDav::Client& client) {
    const auto fetched = client.get(allTracksPath());
    if (fetched.hasError() && fetched.error() != WebDav::Error::NotFound)
        return WebDav::Result<>::fromError(fetched.error());
    const std::vector<char>& body = fetched.value().body;
    identifier_ = JSPF::readIdentifier(std::string(body.begin(), body.end()));
    loaded_ = true;
    return WebDav::Result<>();
}

std::vector<RemoteTrackPtr> AllTracksPlaylistUpdater::collectTracks(const PlaylistMap& playlists) {
    std::vector<RemoteTrackPtr> collected;
    std::map<std::string, std::vector<RemoteTrackPtr>> byKey;
    for (const auto& named : playlists) {
        if (!named.second)
            continue;
        for (const RemoteTrackPtr& track : named.second->tracks) {
            if (track->isInvalid())
                continue;
            std::vector<RemoteTrackPtr>& group = byKey[track->key()];
            const bool duplicate = std::any_of(group.begin(), group.end(), [&track](const RemoteTrackPtr& taken) {
                return taken->metadata.sameOnWatch(track->metadata);
            });
            if (duplicate)
                continue;
            group.push_back(track);
            collected.push_back(track);
        }
    }
    return collected;
}

bool AllTracksPlaylistUpdater::agreesWith(const PlaylistMap& playlists) const {
    const auto document = JSPF::writeAllTracksPlaylist(collectTracks(playlists));
    return loaded_ && document && document->identifier == identifier_;
}

WebDav::Result<> AllTracksPlaylistUpdater::save(WebDav::Client& client, const PlaylistMap& playlists) {
    const auto document = JSPF::writeAllTracksPlaylist(collectTracks(playlists));
    if (!document)
        return WebDav::Result<>();
    if (!loaded_) {
        const WebDav::Result<> read = load(client);
        if (read.hasError())
            return read;
    }
    if (document->identifier == identifier_)
        return WebDav::Result<>();
    const WebDav::Result<> stored = client.putData(allTracksPath(), document->data, true);
    if (stored.hasError())
        return stored;
    identifier_ = document->identifier;
    return WebDav::Result<>();
}

}  // namespace Music
