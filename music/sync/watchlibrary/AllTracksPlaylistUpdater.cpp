/*
 * Builds one playlist out of the tracks of all given playlists and stores it on the watch when its
 * identifier differs from the one held there. save() collects the tracks, merges in those of
 * unreadable folders, builds the document, reads the watch's one if none was read yet, and then
 * compares and writes. identifier_, named_ and loaded_ describe the watch's document between
 * calls; agreesWith() and namesWhole() answer from them without a network call.
 */
#include "music/sync/watchlibrary/AllTracksPlaylistUpdater.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/jspf/JSPFWriter.h"

#include <algorithm>
#include <set>

namespace Music {

namespace {

WebDav::Path allTracksPath() {
    return RemoteFiles::joinPath(RemoteFiles::musicRootPath(), RemoteFiles::playlistFileName());
}

// Whether the tracks hold one the same as the track, as collectTracks takes
// them.
bool holdsTrack(const std::vector<RemoteTrackPtr>& tracks, const RemoteTrack& track) {
    return std::any_of(tracks.begin(), tracks.end(), [&track](const RemoteTrackPtr& held) {
        return held->key() == track.key() && held->metadata.sameOnWatch(track.metadata);
    });
}

}  // namespace

std::shared_ptr<AllTracksPlaylistUpdater> AllTracksPlaylistUpdater::create() {
    return std::shared_ptr<AllTracksPlaylistUpdater>(new AllTracksPlaylistUpdater());
}

WebDav::Result<> AllTracksPlaylistUpdater::load(WebDav::Client& client) {
    const auto fetched = client.get(allTracksPath());
    // An error other than NotFound returns before a field is set, so loaded_ stays as it was and a
    // later save() can try the read again.
    if (fetched.hasError() && fetched.error() != WebDav::Error::NotFound)
        return WebDav::Result<>::fromError(fetched.error());
    const std::string text(fetched.value().body.begin(), fetched.value().body.end());
    identifier_ = JSPF::readIdentifier(text);
    named_ = JSPF::readTrackEntries(text, RemoteFiles::musicRootPath());
    loaded_ = true;
    return WebDav::Result<>();
}

std::vector<RemoteTrackPtr> AllTracksPlaylistUpdater::collectTracks(const PlaylistMap& playlists) {
    std::vector<RemoteTrackPtr> collected;
    // Tracks are compared only within the group of their key. The first one met in the map's order
    // stays, and two tracks of one key with different metadata are both kept.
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

bool AllTracksPlaylistUpdater::namesWhole(const RemotePlaylist& playlist) const {
    // An unread document counts as naming the playlist, and so does a playlist without tracks.
    // Invalid tracks are passed over because collectTracks() leaves them out of what is written.
    if (!named_)
        return true;
    return std::all_of(playlist.tracks.begin(), playlist.tracks.end(), [this](const RemoteTrackPtr& track) {
        return track->isInvalid() || holdsTrack(*named_, *track);
    });
}

bool AllTracksPlaylistUpdater::agreesWith(const PlaylistMap& playlists) const {
    // The document is built afresh just to get its identifier, so a call costs a full collection
    // and write-out in memory. When no document can be built the answer is false.
    const auto document = JSPF::writeAllTracksPlaylist(collectTracks(playlists));
    return loaded_ && document && document->identifier == identifier_;
}

WebDav::Result<bool> AllTracksPlaylistUpdater::mergeUnknownFolders(WebDav::Client& client,
                                                                    const std::vector<WebDav::Path>& folders,
                                                                    std::vector<RemoteTrackPtr>& tracks) {
    // Fetched on each call, even after load(), since the entries to keep must come from what the
    // watch holds now.
    const auto fetched = client.get(allTracksPath());
    if (fetched.hasError()) {
        if (fetched.error() == WebDav::Error::NotFound)
            return WebDav::Result<bool>::fromValue(false);
        return WebDav::Result<bool>::fromError(fetched.error());
    }
    const std::string text(fetched.value().body.begin(), fetched.value().body.end());
    identifier_ = JSPF::readIdentifier(text);
    named_ = JSPF::readTrackEntries(text, RemoteFiles::musicRootPath());
    loaded_ = true;
    const std::set<WebDav::Path> unknown(folders.begin(), folders.end());
    std::vector<RemoteTrackPtr> kept;
    std::set<std::string> named;
    for (const RemoteTrackPtr& track : JSPF::readTrackEntries(text, RemoteFiles::musicRootPath())) {
        // Entries directly inside an unknown folder are kept as they stand. The paths of the rest
        // go to named, to be checked against the playlists that were read.
        if (unknown.count(WebDav::Path(track->path).parent()))
            kept.push_back(track);
        else
            named.insert(track->path);
    }
    // A track of the playlists read is listed once with the same content of
    // an unknown folder, or under its own path.
    const auto listedInUnknown = [&kept](const RemoteTrackPtr& track) {
        return std::any_of(kept.begin(), kept.end(), [&track](const RemoteTrackPtr& held) {
            // Stricter than collectTracks(): the whole metadata must be equal, not just
            // sameOnWatch(), before a kept entry takes the place of a track.
            return held->key() == track->key() && held->metadata == track->metadata;
        });
    };
    std::vector<RemoteTrackPtr> merged = kept;
    std::set<std::string> meant;
    bool lacking = false;
    for (const RemoteTrackPtr& track : tracks) {
        // Noted before the check below, so that a path whose track is replaced by a kept entry
        // still counts as wanted and does not force a write.
        meant.insert(track->path);
        if (listedInUnknown(track))
            continue;
        merged.push_back(track);
        lacking = lacking || !named.count(track->path);
    }
    // Written again only when the document lacks a track of the playlists
    // read, or names a file of their folders that none of them lists.
    const bool naming = std::any_of(named.begin(), named.end(),
                                    [&meant](const std::string& path) { return !meant.count(path); });
    if (!lacking && !naming)
        return WebDav::Result<bool>::fromValue(false);
    tracks = std::move(merged);
    return WebDav::Result<bool>::fromValue(true);
}

WebDav::Result<> AllTracksPlaylistUpdater::save(WebDav::Client& client, const PlaylistMap& playlists,
                                                const std::vector<WebDav::Path>& unknownFolders) {
    std::vector<RemoteTrackPtr> tracks = collectTracks(playlists);
    if (!unknownFolders.empty()) {
        const WebDav::Result<bool> merged = mergeUnknownFolders(client, unknownFolders, tracks);
        if (merged.hasError())
            return WebDav::Result<>::fromError(merged.error());
        // False ends the save as a success with nothing written, and the document on the watch
        // stays as it is.
        if (!merged.value())
            return WebDav::Result<>();
    }
    const auto document = JSPF::writeAllTracksPlaylist(tracks);
    if (!document)
        return WebDav::Result<>();
    // A merge has already set loaded_, so this read serves a save without unknown folders. If it
    // fails, nothing is written.
    if (!loaded_) {
        const WebDav::Result<> read = load(client);
        if (read.hasError())
            return read;
    }
    if (document->identifier == identifier_)
        return WebDav::Result<>();
    const WebDav::Result<> stored = client.putData(allTracksPath(), document->data, true);
    if (stored.hasError()) {
        // The watch may have carried the write out all the same: its
        // document is either one, and agrees with nothing until a write
        // goes through.
        identifier_.clear();
        // Keeps what holds whichever document the watch ended up with: a and b listed before, b
        // and c sent, leave b.
        if (named_) {
            std::vector<RemoteTrackPtr> both;
            for (const RemoteTrackPtr& track : *named_) {
                if (holdsTrack(tracks, *track))
                    both.push_back(track);
            }
            named_ = std::move(both);
        }
        return stored;
    }
    // The state is taken from what was sent, so the next save() can compare without reading the
    // document back.
    identifier_ = document->identifier;
    named_ = std::move(tracks);
    return WebDav::Result<>();
}

}  // namespace Music
