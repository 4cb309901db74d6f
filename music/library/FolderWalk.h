#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Music {

// Every file below the folder, sub-folders walked depth first. A folder
// reached again through a link is not walked again, so link loops end; the
// walk stops as soon as stop() says so. Names are joined by the file system,
// not by the path helper, so that a name holding "\" or a drive-like "C:"
// stays one name of its folder.
std::vector<std::string> listFilesBelow(const std::string& folder, const std::function<bool()>& stop);

}  // namespace Music
