/*
 * Joins a name to a folder, answering the empty path for an empty folder, where append alone would
 * turn the name into a path of its own.
 */
#include "webdav/RemoteFiles.h"

namespace Music {
namespace RemoteFiles {

WebDav::Path joinPath(const WebDav::Path& folder, const std::string& name) {
    if (folder.empty())
        return WebDav::Path();
    return folder.append(name);
}

}  // namespace RemoteFiles
}  // namespace Music
