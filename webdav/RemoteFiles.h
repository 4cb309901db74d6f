#pragma once

#include "webdav/Path.h"

#include <string>

namespace Music {
namespace RemoteFiles {

// The folder with the name appended; an empty folder gives the empty path.
WebDav::Path joinPath(const WebDav::Path& folder, const std::string& name);

}  // namespace RemoteFiles
}  // namespace Music
