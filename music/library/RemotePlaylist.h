#pragma once

#include "music/library/PlaylistWithContent.h"
#include "music/library/RemoteTrack.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Music {

using RemoteTrackPtr = std::shared_ptr<const RemoteTrack>;

// A playlist stored on the watch. Its item keys are the keys of the local
// items the entries were uploaded from, so a remote item and its local item
// carry the same id text.
class RemotePlaylist : public PlaylistWithContent<RemoteTrackPtr> {
public:
    class Builder;

    // Sum of the sizes of the tracks whose files are on the watch; tracks with
    // the same path count once. The sizes come from the watch's listing: a
    // negative one counts as nothing, and a sum beyond 64 bits, which no watch
    // holds, makes the size unknown (0).
    int64_t sizeInBytes() const override;

    // The playlist restricted to the tracks whose files are on the watch: the
    // input itself when nothing is missing, a rebuilt copy (same ids, path and
    // description) when some are, and nothing when no track is left.
    static std::shared_ptr<const RemotePlaylist> fromPlaylist(const std::shared_ptr<const RemotePlaylist>& playlist);
    // The playlist (its description, ids and path) with the entries of
    // content instead of its own.
    static std::shared_ptr<const RemotePlaylist> withEntriesOf(const std::shared_ptr<const RemotePlaylist>& playlist,
                                                               RemotePlaylist&& content);

    // Path on the watch of the playlist's JSPF file.
    std::string remotePath;
};

class RemotePlaylist::Builder : public PlaylistWithContent<RemoteTrackPtr>::Builder {
public:
    Builder() = default;
    // Starts from a copy of the other's description, content and remote path.
    explicit Builder(const std::shared_ptr<const RemotePlaylist>& other);
    // Starts from a copy of the other's description only.
    explicit Builder(const std::shared_ptr<const Playlist>& other);

    std::shared_ptr<RemotePlaylist> playlist();
    std::shared_ptr<const RemotePlaylist> current();
    void setRemotePath(const std::string& path);
    // Empties the items and tracks, keeping the description and remote path.
    void clearContent();

    // Sets the totals, hands the playlist out and starts over.
    std::shared_ptr<const RemotePlaylist> build();

protected:
    std::shared_ptr<Playlist> create() override;
};

}  // namespace Music
