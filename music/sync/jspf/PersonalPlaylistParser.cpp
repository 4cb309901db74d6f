/*
 * Turns the text of a playlist document back into a playlist with its tracks and items. parse
 * checks the form first, then reads the identity and the tracks into members, and addItems finally
 * pairs the source entries with the tracks by location. The builder is not reset between calls, so
 * a parser serves one document.
 */
#include "music/sync/jspf/PersonalPlaylistParser.h"

#include "site/JsonHelpers.h"

#include <deque>
#include <unordered_map>
#include <utility>

namespace Music {
namespace JSPF {

using MV::JsonHelpers::getArray;
using MV::JsonHelpers::getInt;
using MV::JsonHelpers::getString;

namespace {

// The form this version writes and reads: the playlist an object whose
// tracks are a list of objects. Of a body of another form (another
// version's, or one damaged on the watch) nothing tells which tracks it
// holds: taken for an empty playlist, its folder and audio would go.
bool hasReadableForm(const Json::Value& playlist) {
    if (!playlist.isObject())
        return false;
    const Json::Value tracks = MV::JsonHelpers::getValue(playlist, "track");
    if (!tracks.isArray())
        return false;
    // One entry of another type refuses the whole document instead of dropping a track. An empty
    // list passes: it is a readable playlist without tracks.
    for (Json::ArrayIndex i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].isObject())
            return false;
    }
    return true;
}

}  // namespace

PersonalPlaylistParser::Parsed PersonalPlaylistParser::parse(const std::string& text, const WebDav::Path& path,
                                                             const Delegate& delegate) {
    tracks_.clear();
    sourceTracks_ = Json::Value();
    path_ = path;

    Json::Value document;
    // Text can be valid JSON and still be no document, such as a bare list; the result then has a
    // null playlist and the delegate is not asked.
    if (!MV::JsonHelpers::parse(text, document) || !document.isObject())
        return Parsed();
    const Json::Value playlist = MV::JsonHelpers::getValue(document, "playlist");
    if (!hasReadableForm(playlist))
        return Parsed();

    readIdentity(playlist);
    builder_.setRemotePath(path.str());
    builder_.playlist()->description.name = getString(playlist, "title");
    const Json::Value entries = getArray(playlist, "track");
    for (Json::ArrayIndex i = 0; i < entries.size(); ++i)
        readTrack(entries[i], delegate);
    // Has to follow the loop, since an entry can only claim tracks already read.
    addItems();

    Parsed parsed;
    parsed.playlist = builder_.build();
    parsed.identifier = getString(playlist, "identifier");
    return parsed;
}

void PersonalPlaylistParser::readIdentity(const Json::Value& playlist) {
    const Json::Value identity = MV::JsonHelpers::getValue(playlist, "identity");
    if (!identity.isObject())
        return;
    PlaylistDescription& description = builder_.playlist()->description;
    description.identity = PlaylistIdentity(getString(identity, "sourcedevice"), getString(identity, "sourceplaylistId"),
                                            getString(identity, "sourceplaylistlocation"));
    // Without a source id the type is 1, with one it is 0.
    description.sourceType = description.identity.sourceId.empty() ? 1 : 0;
    sourceTracks_ = MV::JsonHelpers::getValue(identity, "sourcetracks");
}

void PersonalPlaylistParser::readTrack(const Json::Value& entry, const Delegate& delegate) {
    RemoteTrack::Builder track;
    // Refers into the track being built, so it must be filled before build(). The division to
    // seconds drops the remainder: 215999 gives 215.
    TrackMetadata& metadata = track.track()->metadata;
    metadata.title = getString(entry, "title");
    metadata.artist = getString(entry, "creator");
    metadata.album = getString(entry, "album");
    // The documents hold milliseconds; the model keeps whole seconds.
    metadata.duration = getInt(entry, "duration") / 1000;
    track.setKey(getString(entry, "identifier"));

    ParsedTrack parsed;
    const Json::Value location = getArray(entry, "location");
    // Only the first location counts. Without a real document path there is no folder to resolve
    // it against, so the track stays without path and file.
    if (!path_.isEmptyOrRoot() && location.size() > 0 && location[0].isString())
        parsed.location = location[0].asString();
    if (!parsed.location.empty()) {
        // Undoes the writer's relativeTo: "a.mp3" in a document at /Music/X/list becomes
        // /Music/X/a.mp3. A file the delegate does not know keeps this path, but is marked absent
        // with size 0.
        const WebDav::Path absolute = WebDav::Path::join(path_.parent(), parsed.location);
        const std::shared_ptr<WebDav::ObjectInfo> file = delegate.fileInfo(absolute);
        track.setPath(absolute.str(), file != nullptr);
        track.setSize(file ? int64_t(file->contentLength) : 0);
    }
    parsed.track = track.build();
    tracks_.push_back(parsed);
}

void PersonalPlaylistParser::addItems() {
    const auto content = builder_.content();
    // Without a source list, each track becomes an item with an empty source key, in document
    // order.
    if (!sourceTracks_.isArray()) {
        for (const ParsedTrack& parsed : tracks_)
            content->addItem(std::string(), parsed.track);
        tracks_.clear();
        return;
    }
    // The tracks of each location in document order: each entry claims the
    // first one still unclaimed. A long playlist would otherwise be searched
    // once for every entry.
    std::unordered_map<std::string, std::deque<RemoteTrackPtr>> unclaimed;
    for (ParsedTrack& parsed : tracks_) {
        // A track without a location is not offered, so an entry whose localpath is empty cannot
        // claim it by accident.
        if (!parsed.location.empty())
            unclaimed[parsed.location].push_back(std::move(parsed.track));
    }
    // The located tracks were moved out above, which leaves null pointers behind in this list.
    tracks_.clear();
    for (Json::ArrayIndex i = 0; i < sourceTracks_.size(); ++i) {
        const Json::Value& entry = sourceTracks_[i];
        if (!entry.isObject())
            continue;
        RemoteTrackPtr track;
        const auto found = unclaimed.find(getString(entry, "localpath"));
        if (found != unclaimed.end() && !found->second.empty()) {
            track = std::move(found->second.front());
            found->second.pop_front();
        }
        // Added even when no track was claimed, so the source order stays whole. With one track at
        // "a" and entries for "a", "a" and "b", the first gets the track and the other two get
        // null.
        content->addItem(getString(entry, "sourcepath"), track);
    }
}

PersonalPlaylistParser::Parsed parsePersonalPlaylist(const std::string& text, const WebDav::Path& path,
                                                     const PersonalPlaylistParser::Delegate& delegate) {
    PersonalPlaylistParser parser;
    return parser.parse(text, path, delegate);
}

}  // namespace JSPF
}  // namespace Music
