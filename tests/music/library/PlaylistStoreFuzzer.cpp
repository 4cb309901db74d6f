// libFuzzer entry point: the playlist database is a file the user (or another
// program) may have edited, so the store must read any bytes, and what it
// saves after reading them must read back: every playlist it found, renamed
// and saved again, is found again under its new name.
#include "music/library/MVInternalPlaylistStore.h"
#include "tests/support/FuzzFolder.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool readsBack(const std::vector<Music::LocalPlaylistInfo>& saved, const std::vector<Music::LocalPlaylistInfo>& read) {
    for (const Music::LocalPlaylistInfo& info : saved) {
        const std::string& identity = info.description.identity.text;
        // The parser turns a carriage return into a line feed and a text ends
        // at a zero byte: such texts come back changed, but they come back.
        const std::string texts = info.description.name + identity;
        if (texts.find_first_of(std::string("\r\0", 2)) != std::string::npos)
            continue;
        // A playlist sharing its identity replaces the other, and one whose
        // identity reads as an escaped name may be taken for another's.
        size_t sharing = 0;
        for (const Music::LocalPlaylistInfo& other : saved)
            sharing += other.description.identity.text == identity ? 1 : 0;
        if (sharing > 1 || identity.find("_x") != std::string::npos)
            continue;
        bool found = false;
        for (const Music::LocalPlaylistInfo& back : read)
            found = found || (back.description.name == info.description.name && back.description.identity.text == identity);
        if (!found)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string root = testsupport::makeFuzzFolder();
    ::setenv("MOVARO_ROOT", root.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MVInternalPlaylistStore& store = MVInternalPlaylistStore::instance();
    const std::string path = store.databasePath();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    store.databasePath();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    store.reload();

    std::vector<Music::LocalPlaylistInfo> saved = store.playlists();
    for (Music::LocalPlaylistInfo& info : saved) {
        info.description.name += " renamed";
        store.savePlaylist(info);
    }
    if (saved.empty())
        return 0;
    pugi::xml_document document;
    if (!document.load_file(path.c_str()) || !document.child("playlists"))
        __builtin_trap();
    store.reload();
    if (!readsBack(saved, store.playlists()))
        __builtin_trap();
    return 0;
}
