#pragma once

#include "webdav/RemoteFiles.h"

#include <string>

namespace Music {
namespace RemoteFiles {

// The fixed names of the music on the watch.

// "/personal", the folder that holds all playlists and tracks.
std::string musicRootPath();
// "playlists.jspf", the master playlist that lists every playlist.
std::string masterPlaylistFileName();
// "playlist.jspf", each playlist's file in its own folder.
std::string playlistFileName();
// The same name, as the sync planner and the watch-library reader use it.
std::string playlistFileName2();
// "/personal/playlists.jspf".
std::string masterPlaylistPath();
// "sbc", the extension of the audio files.
std::string audioFileExtension();

// A new UUID, 36 lower-case characters in the 8-4-4-4-12 form; the sync names
// the folder of every new playlist on the watch with it.
std::string newUniqueName();

}  // namespace RemoteFiles
}  // namespace Music
