#pragma once

#include "music/sync/jspf/MasterPlaylist.h"
#include "webdav/Path.h"

#include <memory>
#include <string>

namespace Music {
namespace JSPF {

// The entries of a master playlist document, their locations resolved
// against the base folder; empty when the text is not a playlist document.
std::shared_ptr<MasterPlaylist> readMasterPlaylist(const std::string& text, const WebDav::Path& baseFolder);

// "playlist"."identifier" of a document; empty when there is none.
std::string readIdentifier(const std::string& text);

}  // namespace JSPF
}  // namespace Music
