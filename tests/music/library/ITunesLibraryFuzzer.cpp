// libFuzzer entry point: the iTunes library export is a file another program
// writes, and a damaged one is read as a stream. The reader must take and
// refuse the documents the tree parser takes and refuses, and what it
// builds must stay in proportion to the file: neither the items it reads
// nor the tracks of the playlists it builds outnumber the file's bytes, and
// the bytes those entries hold stay within three times the file's (a
// Latin-1 or UTF-16 text grows as UTF-8), however often they name a track.
#include "ITunesEntryBytes.h"
#include "music/library/MVITunesLibrary.h"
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
    // Kept until the count is done, so that no track's address is reused.
    std::vector<std::unique_ptr<MVITunesPlaylist>> built;
    itunestest::EntryBytes held;
    library.visitPlaylists([&](std::unique_ptr<MVITunesPlaylist> playlist) {
        entries += playlist->tracks().size();
        held.add(*playlist);
        built.push_back(std::move(playlist));
        return true;
    });
    if (entries > 2 * size || held.bytes() > 3 * size)
        __builtin_trap();
    return 0;
}
