// libFuzzer entry point: the iTunes library export is a file another program
// writes, and a damaged one is read as a stream. The reader must take and
// refuse the documents the tree parser takes and refuses, and what it
// builds must stay in proportion to the file, however often its entries
// name a track and whatever its texts: neither the items it reads nor the
// tracks of the playlists it builds outnumber the file's bytes, so that the
// objects of the entries and their copies of short texts stay in proportion;
// and the texts too long to be copied in place that the entries hold,
// counted entry by entry at each step (the reader's playlists, the search's
// descriptions, the loaded playlists: a copy in each entry counts each
// time), stay within three times the file's bytes (a Latin-1 or UTF-16 text
// grows as UTF-8).
#include "ITunesEntryBytes.h"
#include "music/audio/TrackReaderProvider.h"
#include "music/library/LocalPlaylistLoader.h"
#include "music/library/MVITunesLibrary.h"
#include "music/library/MVSearchITunesPlaylistsOperation.h"
#include "tests/support/FuzzFolder.h"
#include "toolkit/LogRoute.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads no file: a path of the export may name any file of the machine.
class NoFileReaders : public Music::TrackReaderProvider {
public:
    bool canRead(const std::string&) override { return false; }
    std::shared_ptr<Music::TrackReader> createReader(const std::string&) override { return nullptr; }
};

std::string& exportPath() {
    static std::string path;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string root = testsupport::makeFuzzFolder();
    ::setenv("MOVARO_ROOT", root.c_str(), 1);
    exportPath() = root + "/iTunes Music Library.xml";
    // A refused export is logged; the lines would go to the service's pipe.
    LogRoute::setSink([](const std::string&, LogLevel) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(exportPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    MVITunesLibrary library;
    const bool loaded = library.load(exportPath());

    pugi::xml_document tree;
    if (loaded != static_cast<bool>(tree.load_buffer(data, size)))
        __builtin_trap();
    if (!loaded)
        return 0;

    size_t entries = 0;
    for (const auto& items : library.playlistItems)
        entries += items.second.size();
    // Kept until the counts are done, so that no address counted is reused.
    std::vector<std::unique_ptr<MVITunesPlaylist>> built;
    std::vector<Music::LocalPlaylistInfo> described;
    std::vector<std::shared_ptr<const Music::LocalPlaylist>> loadedPlaylists;
    const Music::LocalPlaylistLoader loader(nullptr, std::make_shared<NoFileReaders>());
    itunestest::EntryBytes read;
    itunestest::EntryBytes descriptions;
    itunestest::EntryBytes playlists;
    library.visitPlaylists([&](std::unique_ptr<MVITunesPlaylist> playlist) {
        entries += playlist->tracks().size();
        read.add(*playlist);
        if (!playlist->tracks().empty()) {
            described.push_back(MVSearchITunesPlaylistsOperation::describe(*playlist));
            descriptions.add(described.back());
            loadedPlaylists.push_back(loader.load(nullptr, described.back(), {}));
            if (loadedPlaylists.back())
                playlists.add(*loadedPlaylists.back());
        }
        built.push_back(std::move(playlist));
        return true;
    });
    if (entries > 2 * size || read.bytes() > 3 * size)
        __builtin_trap();
    for (const itunestest::EntryBytes* step : {&read, &descriptions, &playlists}) {
        if (step->longTextBytes() > 3 * size)
            __builtin_trap();
    }
    return 0;
}
