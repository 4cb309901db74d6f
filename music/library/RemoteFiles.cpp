/*
 * Keeps the fixed names in one constant object that lives in a function, and hands each out as a
 * copy, so a caller may change what it gets. The unique name is the exception: it is generated
 * anew on every call.
 */
#include "music/library/RemoteFiles.h"

#include "webdav/Path.h"
#include "webdav/UuidString.h"

namespace Music {
namespace RemoteFiles {

namespace {

const char* const kPlaylistExtension = "jspf";

// Members are initialised in the order they are declared, so the master playlist's path must stay
// below the root path and the file name it joins; moved above them, it would read strings not yet
// constructed.
struct Names {
    std::string musicRootPath = WebDav::Path("/personal").str();
    std::string masterPlaylistFileName = std::string("playlists.") + kPlaylistExtension;
    std::string playlistFileName = std::string("playlist.") + kPlaylistExtension;
    std::string playlistFileName2 = std::string("playlist.") + kPlaylistExtension;
    std::string masterPlaylistPath = joinPath(WebDav::Path(musicRootPath), masterPlaylistFileName).str();
    std::string audioFileExtension = "sbc";
};

// Built on first use, so that no caller depends on the order of static
// initialisation across files.
const Names& names() {
    static const Names instance;
    return instance;
}

}  // namespace

std::string musicRootPath() {
    return names().musicRootPath;
}

std::string masterPlaylistFileName() {
    return names().masterPlaylistFileName;
}

std::string playlistFileName() {
    return names().playlistFileName;
}

std::string playlistFileName2() {
    return names().playlistFileName2;
}

std::string masterPlaylistPath() {
    return names().masterPlaylistPath;
}

std::string audioFileExtension() {
    return names().audioFileExtension;
}

std::string newUniqueName() {
    return MV::generateUuidString();
}

}  // namespace RemoteFiles
}  // namespace Music
