/*
 * Builds the JSON documents for one playlist, for all tracks and for the list of playlists. Each
 * builder fills an object and ends in serialize, which wraps it and adds its identifier. The two
 * track documents pass their tracks through writeTrack, which also sums the duration and counts
 * shortened texts; noteCut and setTracks then use those totals.
 */
#include "music/sync/jspf/JSPFWriter.h"

#include "music/library/RemoteFiles.h"
#include "toolkit/LogRoute.h"

#include <cstddef>
#include <map>
#include <string_view>

namespace Music {
namespace JSPF {

namespace {

const char* const kCreator = "Movaro";

// An empty path or the root names no audio file, so such a track gets no location.
bool hasRealPath(const Track& track) {
    return !WebDav::Path(track.path).isEmptyOrRoot();
}

Json::Value location(const std::string& text) {
    Json::Value array(Json::arrayValue);
    array.append(text);
    return array;
}

void noteCut(const std::string& document, size_t cut) {
    if (cut > 0)
        logWarningFormat("[JSPFWriter] %s: %zu texts of its tracks are longer than %zu bytes and are cut",
                         document.c_str(), cut, TrackMetadata::kLongestText);
}

// The count is that of the entries written, without skipped tracks; the duration must be the sum
// over those same entries.
void setTracks(Json::Value& playlist, const Json::Value& tracks, int64_t duration) {
    playlist["track"] = tracks;
    playlist["numTracks"] = tracks.size();
    playlist["duration"] = Json::Int64(duration);
}

}  // namespace

size_t writeTrack(Json::Value& tracks, const RemoteTrack& track, const std::string& locationText, int64_t& duration) {
    // The model keeps whole seconds; the documents hold milliseconds.
    const int64_t milliseconds = int64_t(track.metadata.duration) * 1000;
    size_t cut = 0;
    // The kept part may end before the text does, so the value is built from its two ends, not
    // from a terminated string. A shortened text counts one: a track adds 0 to 3.
    const auto kept = [&cut](const std::string& text) {
        const std::string_view part = TrackMetadata::keptPart(text);
        cut += part.size() < text.size() ? 1 : 0;
        return Json::Value(part.data(), part.data() + part.size());
    };
    Json::Value entry(Json::objectValue);
    entry["identifier"] = track.key();
    entry["album"] = kept(track.metadata.album);
    entry["creator"] = kept(track.metadata.artist);
    entry["duration"] = Json::Int64(milliseconds);
    entry["location"] = location(locationText);
    entry["title"] = kept(track.metadata.title);
    tracks.append(entry);
    // Only added to, so the caller starts the total at 0: tracks of 200 and 100 seconds bring it
    // to 300000.
    duration += milliseconds;
    return cut;
}

std::shared_ptr<SerializedData> writePlaylist(const std::shared_ptr<const RemotePlaylist>& playlist) {
    if (!playlist)
        return nullptr;
    const PlaylistDescription& description = playlist->description;
    Json::Value object(Json::objectValue);
    object["title"] = description.name;
    object["creator"] = kCreator;
    object["playlistType"] = 1;
    object["capabilities"] = 3;
    Json::Value identity(Json::objectValue);
    identity["version"] = "2.0";
    identity["sourcedevice"] = description.identity.sourceDevice;
    identity["sourceplaylistId"] = description.identity.sourceId;
    identity["sourceplaylistlocation"] = description.identity.sourceLocation;

    const WebDav::Path folder = WebDav::Path(playlist->remotePath).parent();
    Json::Value sourceTracks(Json::arrayValue);
    // Keyed by the address of the track object: the items and playlist->tracks must share their
    // objects, as an equal copy would not be found below.
    std::map<const RemoteTrack*, std::string> locations;
    for (const RemotePlaylist::ItemPtr& item : playlist->items) {
        Json::Value entry(Json::objectValue);
        // Written for an item without a file too, so its source key and its place in the order
        // survive; the parser then finds no track for it.
        entry["sourcepath"] = item->id.key;
        if (item->track && hasRealPath(*item->track)) {
            const std::string relative = WebDav::Path(item->track->path).relativeTo(folder);
            entry["localpath"] = relative;
            entry["quality"] = 1;
            locations[item->track.get()] = relative;
        }
        sourceTracks.append(entry);
    }
    // Json::Value copies on assignment, so the list must be complete before it goes into identity,
    // and identity before it goes into the document.
    identity["sourcetracks"] = sourceTracks;
    object["identity"] = identity;

    Json::Value tracks(Json::arrayValue);
    int64_t duration = 0;
    size_t cut = 0;
    // Entries follow the order of playlist->tracks. A track that no item refers to, or that has no
    // real path, is left out.
    for (const RemoteTrackPtr& track : playlist->tracks) {
        const auto found = locations.find(track.get());
        if (found != locations.end())
            cut += writeTrack(tracks, *track, found->second, duration);
    }
    noteCut(playlist->remotePath, cut);
    setTracks(object, tracks, duration);
    return serialize(object);
}

std::shared_ptr<SerializedData> writeAllTracksPlaylist(const std::vector<RemoteTrackPtr>& trackList) {
    const WebDav::Path root(RemoteFiles::musicRootPath());
    Json::Value object(Json::objectValue);
    object["title"] = "Personal music all tracks playlist";
    object["creator"] = kCreator;
    object["playlistType"] = 9;
    object["capabilities"] = 15;
    Json::Value tracks(Json::arrayValue);
    int64_t duration = 0;
    size_t cut = 0;
    for (const RemoteTrackPtr& track : trackList) {
        if (track && hasRealPath(*track))
            cut += writeTrack(tracks, *track, WebDav::Path(track->path).relativeTo(root), duration);
    }
    noteCut("the all-tracks playlist", cut);
    setTracks(object, tracks, duration);
    return serialize(object);
}

std::shared_ptr<SerializedData> writeMasterPlaylist(const std::shared_ptr<const MasterPlaylist>& master,
                                                    const WebDav::Path& baseFolder) {
    if (!master)
        return nullptr;
    Json::Value object(Json::objectValue);
    object["title"] = "Personal music master playlist";
    object["creator"] = kCreator;
    Json::Value tracks(Json::arrayValue);
    for (const MasterPlaylist::Entry& entry : master->entries) {
        if (entry.path.empty())
            continue;
        // These entries stand for playlist files, not audio, so they bypass writeTrack and the
        // document gets no numTracks or duration.
        Json::Value written(Json::objectValue);
        written["title"] = entry.title;
        written["identifier"] = entry.identifier;
        written["location"] = location(WebDav::Path(entry.path).relativeTo(baseFolder));
        tracks.append(written);
    }
    object["track"] = tracks;
    return serialize(object);
}

}  // namespace JSPF
}  // namespace Music
