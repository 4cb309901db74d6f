#include "music/sync/jspf/JSPFReader.h"

#include "site/JsonHelpers.h"

namespace Music {
namespace JSPF {

namespace {

// The document's "playlist" member; null when the text is not JSON.
Json::Value playlistOf(const std::string& text) {
    Json::Value document;
    if (!MV::JsonHelpers::parse(text, document))
        return Json::Value();
    return MV::JsonHelpers::getValue(document, "playlist");
}

}  // namespace

std::shared_ptr<MasterPlaylist> readMasterPlaylist(const std::string& text, const WebDav::Path& baseFolder) {
    const Json::Value playlist = playlistOf(text);
    // A master of another form (a playlist that is no object, or tracks that
    // are no list of objects) tells nothing of what it names: read as naming
    // nothing, every folder on the watch would seem unnamed and be weighed
    // for deletion.
    if (!playlist.isObject())
        return nullptr;
    const Json::Value listed = MV::JsonHelpers::getValue(playlist, "track");
    if (!listed.isNull() && !listed.isArray())
        return nullptr;
    for (Json::ArrayIndex i = 0; i < listed.size(); ++i) {
        if (!listed[i].isObject())
            return nullptr;
    }
    auto master = std::make_shared<MasterPlaylist>();
    const Json::Value tracks = MV::JsonHelpers::getArray(playlist, "track");
    for (Json::ArrayIndex i = 0; i < tracks.size(); ++i) {
        const std::string location = MV::JsonHelpers::getString(MV::JsonHelpers::getArray(tracks[i], "location"), 0);
        if (location.empty())
            continue;
        MasterPlaylist::Entry entry;
        entry.title = MV::JsonHelpers::getString(tracks[i], "title");
        entry.path = WebDav::Path::join(baseFolder, location).str();
        entry.identifier = MV::JsonHelpers::getString(tracks[i], "identifier");
        master->entries.push_back(entry);
    }
    return master;
}

std::vector<RemoteTrackPtr> readTrackEntries(const std::string& text, const WebDav::Path& baseFolder) {
    std::vector<RemoteTrackPtr> read;
    const Json::Value tracks = MV::JsonHelpers::getArray(playlistOf(text), "track");
    for (Json::ArrayIndex i = 0; i < tracks.size(); ++i) {
        const Json::Value& entry = tracks[i];
        const std::string location = MV::JsonHelpers::getString(MV::JsonHelpers::getArray(entry, "location"), 0);
        if (location.empty())
            continue;
        RemoteTrack::Builder track;
        TrackMetadata& metadata = track.track()->metadata;
        metadata.title = MV::JsonHelpers::getString(entry, "title");
        metadata.artist = MV::JsonHelpers::getString(entry, "creator");
        metadata.album = MV::JsonHelpers::getString(entry, "album");
        // The documents hold milliseconds; the model keeps whole seconds.
        metadata.duration = MV::JsonHelpers::getInt(entry, "duration") / 1000;
        track.setKey(MV::JsonHelpers::getString(entry, "identifier"));
        track.setPath(WebDav::Path::join(baseFolder, location).str(), true);
        read.push_back(track.build());
    }
    return read;
}

std::string readIdentifier(const std::string& text) {
    return MV::JsonHelpers::getString(playlistOf(text), "identifier");
}

}  // namespace JSPF
}  // namespace Music
