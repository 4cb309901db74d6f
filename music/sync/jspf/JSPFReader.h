#pragma once

#include "music/library/RemotePlaylist.h"
#include "music/sync/jspf/MasterPlaylist.h"
#include "webdav/Path.h"

#include <memory>
#include <string>
#include <vector>

namespace Music {
namespace JSPF {

// The entries of a master playlist document, their locations resolved
// against the base folder; empty when the text is not a playlist document,
// or one whose playlist is no object or whose tracks are no list of
// objects.
std::shared_ptr<MasterPlaylist> readMasterPlaylist(const std::string& text, const WebDav::Path& baseFolder);

// Every track entry of a document with a location, in document order, each
// a track of its own whose file is taken for present, its location resolved
// against the base folder; empty when the text is not a playlist document.
std::vector<RemoteTrackPtr> readTrackEntries(const std::string& text, const WebDav::Path& baseFolder);

// "playlist"."identifier" of a document; empty when there is none.
std::string readIdentifier(const std::string& text);

}  // namespace JSPF
}  // namespace Music
