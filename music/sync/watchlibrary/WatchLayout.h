#pragma once

#include "webdav/FolderContent.h"
#include "webdav/Path.h"
#include "webdav/Result.h"

#include <memory>

namespace Music {
namespace WatchLayout {

// Paths read from the watch are data: only these shapes are acted on, so a
// listed or named path can never lead a listing or a delete outside the
// music root, nor into a folder that is not a playlist's.

// "/personal/<one folder>", the folder name neither "." nor "..".
bool isPlaylistFolder(const WebDav::Path& folder);
// "/personal/<one folder>/playlist.jspf".
bool isPlaylistFile(const WebDav::Path& path);
// A child of the listing that really lies in the listed folder.
bool isListedChild(const WebDav::FolderContent& listing, const WebDav::ObjectInfo& child);
// The file of that path among the listing's own children, or null.
std::shared_ptr<WebDav::ObjectInfo> findListedFile(const WebDav::FolderContent& listing, const WebDav::Path& path);
// Whether the listing shows the file of that path among its own children.
bool listedFile(const WebDav::FolderContent& listing, const WebDav::Path& path);

// Communication failures (2), a lost connection (3) and cancellation (8) end
// the work on the watch's library; the library skips any other failure. A
// failure of the watch's own (10) is its answer, as a refusal is: the watch
// is there, and the rest of the library is still read and repaired, so that
// no folder is left without its playlist file.
bool endsLibraryWork(WebDav::Error error);

// The result with only the errors that end the work kept.
template <typename T>
WebDav::Result<> communicationFilter(const WebDav::Result<T>& result) {
    if (result.hasError() && endsLibraryWork(result.error()))
        return WebDav::Result<>::fromError(result.error());
    return WebDav::Result<>();
}

}  // namespace WatchLayout
}  // namespace Music
