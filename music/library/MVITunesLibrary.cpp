/*
 * Turns the XML export into three tables and builds playlists from them on request. load() has a
 * collector fill local tables while the reader walks the file, then moves them into the members.
 * visitPlaylists() joins the tables by playlist id and leaves the filtering to
 * MVITunesPlaylist::create().
 */
#include "music/library/MVITunesLibrary.h"

#include "music/library/ITunesTableCollector.h"
#include "music/library/XmlEventReader.h"
#include "toolkit/LogRoute.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kITunesLibraryTag = "MVITunesLibrary";

}  // namespace

bool MVITunesLibrary::load(const std::string& path) {
    // A folder, a pipe or a device is no export.
    std::error_code error;
    // With the error code overload a missing or unreadable path gives false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        logErrorFormat("[%s] Cannot read %s: not a file", kITunesLibraryTag, path.c_str());
        return false;
    }
    // Read into tables of their own, so that a file found broken halfway
    // leaves nothing of itself behind.
    MVITunesPlaylist::TrackTable readTracks;
    std::map<std::string, Dictionary> readPlaylists;
    std::map<std::string, std::vector<std::string>> readItems;
    ITunesTableCollector collector(readTracks, readPlaylists, readItems);
    const XmlEventReader::Result read = XmlEventReader::read(path, collector);
    if (!read.ok) {
        logErrorFormat("[%s] Cannot read %s: %s at offset %lld", kITunesLibraryTag, path.c_str(), read.error.c_str(),
                       read.offset);
        return false;
    }
    // All three tables are replaced together, because the ids in one refer to entries of another.
    tracks = std::move(readTracks);
    playlists = std::move(readPlaylists);
    playlistItems = std::move(readItems);
    return true;
}

void MVITunesLibrary::visitPlaylists(const std::function<bool(std::unique_ptr<MVITunesPlaylist>)>& visit) const {
    // A named empty list lets the conditional below yield a reference; a temporary there would
    // copy every item list.
    static const std::vector<std::string> kNoItems;
    // The ids are ordered as text, so "10" comes before "9".
    for (const auto& entry : playlists) {
        const auto items = playlistItems.find(entry.first);
        std::unique_ptr<MVITunesPlaylist> playlist =
            MVITunesPlaylist::create(tracks, entry.second, items == playlistItems.end() ? kNoItems : items->second);
        // A playlist that create() refused is skipped and does not end the walk.
        if (playlist && !visit(std::move(playlist)))
            return;
    }
}
