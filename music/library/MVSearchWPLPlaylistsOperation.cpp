/*
 * Reads one SMIL playlist file into a playlist record, while the inherited folder search supplies
 * the files through the overridden extension set and parser. A file that cannot be read or parsed,
 * or has no smil element, gives a default record; a smil document without a head gives the started
 * record with no tracks. Text meant for display passes through validText(), whereas paths and ids
 * are kept as they were read.
 */
#include "music/library/MVSearchWPLPlaylistsOperation.h"

#include "music/library/PlaylistSourceType.h"
#include "toolkit/PathHelper.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstring>

namespace {

const std::set<std::string>& wplExtensions() {
    static const std::set<std::string> extensions{"wpl", "zpl"};
    return extensions;
}

bool nameEqualsNoCase(const char* text, const char* expected) {
    for (; *text != '\0' && *expected != '\0'; ++text, ++expected) {
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*expected)))
            return false;
    }
    // At least one text has ended here, so equality means both have: "seq" against "seqs" compares
    // the terminator with 's' and fails.
    return *text == *expected;
}

bool isElementNamed(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && nameEqualsNoCase(node.name(), name);
}

}  // namespace

std::shared_ptr<MVSearchWPLPlaylistsOperation> MVSearchWPLPlaylistsOperation::create(
    const std::vector<std::string>& folders) {
    return std::shared_ptr<MVSearchWPLPlaylistsOperation>(new MVSearchWPLPlaylistsOperation(folders));
}

MVSearchWPLPlaylistsOperation::MVSearchWPLPlaylistsOperation(const std::vector<std::string>& folders)
    : MVSearchPlaylistsInFoldersOperation(folders) {}

int MVSearchWPLPlaylistsOperation::sourceType() const {
    return Music::PlaylistSourceType::WPL;
}

std::set<std::string> MVSearchWPLPlaylistsOperation::playlistExtensions() const {
    return wplExtensions();
}

Music::LocalPlaylistInfo MVSearchWPLPlaylistsOperation::parsePlaylistFile(const std::string& path) {
    if (path.empty() || !isReadableFile(path))
        return Music::LocalPlaylistInfo();
    pugi::xml_document document;
    if (!document.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto) || isCancelled())
        return Music::LocalPlaylistInfo();
    const std::string folder = MovaroWinToolkit::PathHelper::RemoveFileSpec(path);

    // The search covers the whole tree and ignores case. The child() lookups below match names
    // exactly, so "head", "title", "body" and "seq" must be lower case.
    const pugi::xml_node smil =
        document.find_node([](const pugi::xml_node& node) { return isElementNamed(node, "smil"); });
    if (!smil)
        return Music::LocalPlaylistInfo();

    Music::LocalPlaylistInfo record = startRecord(path, Music::PlaylistSourceType::WPL);
    const pugi::xml_node head = smil.child("head");
    if (!head)
        return record;
    record.description.name = validText(head.child("title").text().get());
    if (record.description.name.empty())
        record.description.name = fileTitle(path);

    // pugixml returns null nodes for missing children, so a document without body or seq simply
    // runs the loop zero times. Only direct children of the first seq are visited, and repeated
    // entries are kept.
    for (const pugi::xml_node& media : smil.child("body").child("seq").children()) {
        if (!isElementNamed(media, "media"))
            continue;
        const std::string source = media.attribute("src").value();
        if (source.empty())
            continue;
        Music::LocalTrackInfo track;
        const std::string joined = resolvePath(source, folder);
        // When no joined path comes back, the entry's own text stands in, so an accepted track
        // never has an empty path.
        track.path = joined.empty() ? source : joined;
        track.sourceId = media.attribute("cid").value();
        // The path must be set before this, since it serves as the id of an entry without a cid.
        if (track.sourceId.empty())
            track.sourceId = track.path;
        track.metadata.title = validText(media.attribute("trackTitle").value());
        track.metadata.artist = validText(media.attribute("trackArtist").value());
        track.metadata.album = validText(media.attribute("albumTitle").value());
        // A missing attribute gives 0.
        track.metadata.duration = media.attribute("duration").as_int(0);
        if (track.metadata.title.empty())
            track.metadata.title = fileTitle(track.path);
        record.tracks.push_back(track);
    }
    return record;
}
