#pragma once

#include <string>

// Draws the images of the playlists page and the tracks screen (check
// buttons, track status icons, arrows, the refresh and create icons, the
// round buttons and the empty-list header) into the folder, under the file
// names the resource list gives them. False when one could not be written.
bool drawPlaylistScreenImages(const std::string& folder);
