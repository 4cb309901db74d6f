#include "music/library/MVITunesLibrary.h"

#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"

#include <pugixml.hpp>

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kITunesLibraryTag = "MVITunesLibrary";

using MovaroWinToolkit::EqualsIgnoringAsciiCase;

// An element's character data; the name itself for the empty elements
// <true/> and <false/>; empty for containers. Read in place, as a load
// looks at every key of a library with many thousand tracks.
const char* valueChars(const pugi::xml_node& node) {
    if (node.type() != pugi::node_element)
        return "";
    if (EqualsIgnoringAsciiCase(node.name(), "true") || EqualsIgnoringAsciiCase(node.name(), "false"))
        return node.name();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return child.value();
    }
    return "";
}

std::string valueText(const pugi::xml_node& node) {
    return valueChars(node);
}

bool isKey(const pugi::xml_node& node) {
    return node.type() == pugi::node_element && EqualsIgnoringAsciiCase(node.name(), "key");
}

bool isKeyFor(const pugi::xml_node& node, const char* word) {
    return isKey(node) && EqualsIgnoringAsciiCase(valueChars(node), word);
}

// The first key below top, in document order, whose text is the word,
// leaving out the subtree of skipped. Only keys count: a track or playlist
// named "Playlists" must not hide the section of that name. Walked without
// recursion, as the file is outside input and may nest deeply.
pugi::xml_node findKey(const pugi::xml_node& top, const char* word,
                       const pugi::xml_node& skipped = pugi::xml_node()) {
    pugi::xml_node node = top.first_child();
    while (node) {
        if (isKeyFor(node, word))
            return node;
        if (node.first_child() && node != skipped) {
            node = node.first_child();
            continue;
        }
        while (node && node != top && !node.next_sibling())
            node = node.parent();
        if (!node || node == top)
            break;
        node = node.next_sibling();
    }
    return pugi::xml_node();
}

}  // namespace

bool MVITunesLibrary::load(const std::string& path) {
    // The parser sizes its buffer from the file's length, which a folder, a
    // pipe or a device does not have.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        logErrorFormat("[%s] Cannot read %s: not a file", kITunesLibraryTag, path.c_str());
        return false;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path.c_str());
    if (!parsed) {
        logErrorFormat("[%s] Cannot read %s: %s at offset %lld", kITunesLibraryTag, path.c_str(), parsed.description(),
                       static_cast<long long>(parsed.offset));
        return false;
    }

    tracks.clear();
    playlists.clear();
    playlistItems.clear();
    // The track table holds nearly all of the file and no section key, so
    // the playlist table is looked for around it.
    const pugi::xml_node trackTable = readTracks(document);
    readPlaylists(document, trackTable);
    return true;
}

void MVITunesLibrary::collectDictionary(const pugi::xml_node& dict, Dictionary& into) const {
    pugi::xml_node key = dict.first_child();
    while (key) {
        const pugi::xml_node value = key.next_sibling();
        if (isKey(key) && value) {
            const std::string keyText = valueText(key);
            if (!keyText.empty())
                into[keyText] = valueText(value);
        }
        if (!value)
            break;
        key = value.next_sibling();
    }
}

pugi::xml_node MVITunesLibrary::readTracks(const pugi::xml_node& root) {
    const pugi::xml_node table = findKey(root, "Tracks").next_sibling("dict");
    pugi::xml_node id = table.first_child();
    while (id) {
        const pugi::xml_node track = id.next_sibling();
        Dictionary scratch;
        collectDictionary(track, scratch);
        const std::string idText = isKey(id) ? valueText(id) : std::string();
        if (!idText.empty())
            tracks[idText] = std::move(scratch);
        if (!track)
            break;
        id = track.next_sibling();
    }
    return table;
}

void MVITunesLibrary::readPlaylists(const pugi::xml_node& root, const pugi::xml_node& trackTable) {
    const pugi::xml_node table = findKey(root, "Playlists", trackTable).next_sibling("array");
    for (pugi::xml_node playlist = table.first_child(); playlist; playlist = playlist.next_sibling()) {
        const std::string id = valueText(findKey(playlist, "Playlist ID").next_sibling("integer"));
        // A repeated id replaces the earlier playlist, so its items must not
        // be added to those of the one it replaces.
        std::vector<std::string> items;
        Dictionary scratch;
        pugi::xml_node key = playlist.first_child();
        while (key) {
            const pugi::xml_node value = key.next_sibling();
            if (isKeyFor(key, "Playlist Items")) {
                const pugi::xml_node array = key.next_sibling("array");
                for (pugi::xml_node item = array.first_child(); item; item = item.next_sibling()) {
                    const pugi::xml_node itemKey = item.first_child();
                    const pugi::xml_node trackId = itemKey.next_sibling();
                    if (isKeyFor(itemKey, "Track ID") && trackId.type() == pugi::node_element &&
                        EqualsIgnoringAsciiCase(trackId.name(), "integer"))
                        items.push_back(valueText(trackId));
                }
            } else if (isKey(key) && value) {
                const std::string keyText = valueText(key);
                if (!keyText.empty())
                    scratch[keyText] = valueText(value);
            }
            if (!value)
                break;
            key = value.next_sibling();
        }
        if (!id.empty()) {
            playlists[id] = std::move(scratch);
            playlistItems[id] = std::move(items);
        }
    }
}

std::vector<std::unique_ptr<MVITunesPlaylist>> MVITunesLibrary::playlistList() const {
    static const std::vector<std::string> kNoItems;
    std::vector<std::unique_ptr<MVITunesPlaylist>> list;
    for (const auto& entry : playlists) {
        const auto items = playlistItems.find(entry.first);
        if (std::unique_ptr<MVITunesPlaylist> playlist = MVITunesPlaylist::create(
                tracks, entry.second, items == playlistItems.end() ? kNoItems : items->second))
            list.push_back(std::move(playlist));
    }
    return list;
}
