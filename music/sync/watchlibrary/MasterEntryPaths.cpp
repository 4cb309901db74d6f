#include "music/sync/watchlibrary/MasterEntryPaths.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/watchlibrary/WatchLayout.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace Music {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The path's segments below the root, without the empty and "." ones; false
// for a path outside the root or one with a step up.
bool segmentsBelow(const std::string& path, const std::string& root, std::vector<std::string>& segments) {
    const std::string prefix = root + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    size_t start = prefix.size();
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string segment = path.substr(start, end - start);
        if (segment == "..")
            return false;
        if (!segment.empty() && segment != ".")
            segments.push_back(segment);
        start = end + 1;
    }
    return true;
}

}  // namespace

MasterEntryPaths::MasterEntryPaths(const WebDav::FolderContent& rootListing) {
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : rootListing.children) {
        if (!child || !child->isCollection || !WatchLayout::isListedChild(rootListing, *child) ||
            !WatchLayout::isPlaylistFolder(child->path))
            continue;
        const std::string name = child->path.fileName();
        if (listed_.insert(name).second)
            byLowerCase_[lowerCase(name)].push_back(name);
    }
}

std::string MasterEntryPaths::reduce(const std::string& entryPath) const {
    const std::string root = RemoteFiles::musicRootPath();
    std::vector<std::string> segments;
    if (!segmentsBelow(entryPath, root, segments) || segments.size() != 2 ||
        segments[1] != RemoteFiles::playlistFileName())
        return std::string();
    std::string folder = segments[0];
    if (!listed_.count(folder)) {
        // Only a spelling the root does not list is another's: of two
        // folders the root lists, each is a folder of its own.
        const auto spelt = byLowerCase_.find(lowerCase(folder));
        if (spelt != byLowerCase_.end() && spelt->second.size() == 1)
            folder = spelt->second.front();
    }
    const std::string file = root + "/" + folder + "/" + segments[1];
    return WatchLayout::isPlaylistFile(file) ? file : std::string();
}

}  // namespace Music
