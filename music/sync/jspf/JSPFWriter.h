#pragma once

#include "music/library/RemotePlaylist.h"
#include "music/sync/jspf/JSPFSerializer.h"
#include "music/sync/jspf/MasterPlaylist.h"
#include "webdav/Path.h"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Music {
namespace JSPF {

// The document of a user playlist whose remote path is set; its locations
// are relative to the playlist's folder. Nothing for no playlist.
std::shared_ptr<SerializedData> writePlaylist(const std::shared_ptr<const RemotePlaylist>& playlist);

// The document of every track on the watch; locations relative to the music
// root. Tracks without a path are left out.
std::shared_ptr<SerializedData> writeAllTracksPlaylist(const std::vector<RemoteTrackPtr>& tracks);

// The list of the watch's playlists; locations relative to the base folder.
// Nothing when no master playlist is given.
std::shared_ptr<SerializedData> writeMasterPlaylist(const std::shared_ptr<const MasterPlaylist>& master,
                                                    const WebDav::Path& baseFolder);

// Appends the track's entry to the array and adds its duration, in
// milliseconds, to the running total. Its title, artist and album are written
// as the watch's files hold them (TrackMetadata::keptPart); the number of
// those that were cut.
size_t writeTrack(Json::Value& tracks, const RemoteTrack& track, const std::string& location, int64_t& duration);

}  // namespace JSPF
}  // namespace Music
