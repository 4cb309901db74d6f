#include "music/sync/watchlibrary/RefusedDeletes.h"

#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

namespace Music {

void RefusedDeletes::add(const WebDav::ObjectInfo& file) {
    files_.push_back({file.path, file.contentLength});
}

uint64_t RefusedDeletes::heldBytes() const {
    uint64_t bytes = 0;
    for (const auto& file : heldFiles())
        bytes += file.second;
    return bytes;
}

std::map<std::string, uint64_t> RefusedDeletes::heldFiles() const {
    std::map<std::string, uint64_t> files = held_;
    for (const File& file : files_)
        files[file.path.str()] = file.bytes;
    return files;
}

std::set<std::string> RefusedDeletes::inDoubt() const {
    std::set<std::string> files = inDoubt_;
    for (const File& file : files_)
        files.insert(file.path.str());
    return files;
}

WebDav::Result<> RefusedDeletes::settle(WebDav::Client& client) {
    std::map<WebDav::Path, std::vector<File>> byFolder;
    for (const File& file : files_)
        byFolder[file.path.parent()].push_back(file);
    files_.clear();
    for (const auto& folder : byFolder) {
        const auto listed = client.listFolder(folder.first, false);
        if (listed.hasError() && WatchLayout::endsLibraryWork(listed.error())) {
            // This folder's files and those of the folders not yet listed
            // stay unsettled.
            for (auto rest = byFolder.find(folder.first); rest != byFolder.end(); ++rest)
                files_.insert(files_.end(), rest->second.begin(), rest->second.end());
            return WebDav::Result<>::fromError(listed.error());
        }
        std::set<WebDav::Path> shown;
        if (!listed.hasError()) {
            for (const std::shared_ptr<WebDav::ObjectInfo>& child : listed.value()->children) {
                if (child && !child->isCollection && WatchLayout::isListedChild(*listed.value(), *child))
                    shown.insert(child->path);
            }
        }
        for (const File& file : folder.second) {
            if (listed.hasError()) {
                logWarningFormat("[RefusedDeletes] %s could not be listed (%d): whether %s is gone is unknown",
                                 folder.first.str().c_str(), int(listed.error()), file.path.str().c_str());
                inDoubt_.insert(file.path.str());
            } else if (!shown.count(file.path)) {
                goneBytes_ += file.bytes;
                continue;
            }
            held_[file.path.str()] = file.bytes;
        }
    }
    return WebDav::Result<>();
}

}  // namespace Music
