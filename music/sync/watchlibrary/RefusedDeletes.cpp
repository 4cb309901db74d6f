/*
 * Keeps account of files whose delete failed until a later look at the watch decides each one.
 * Files wait in files_; settle moves each into held_ or the gone total, and also into inDoubt_
 * when no answer decided. The queries merge the waiting files with the settled ones, so they can
 * be asked before or after settle. When the link is lost, the undecided files go back to files_
 * and a later settle can resume with them.
 */
#include "music/sync/watchlibrary/RefusedDeletes.h"

#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

#include <iterator>

namespace Music {

void RefusedDeletes::add(const WebDav::ObjectInfo& file) {
    files_.push_back({file.path, file.contentLength});
}

uint64_t RefusedDeletes::heldBytes() const {
    uint64_t bytes = 0;
    // Summed over the merged map, so a path both settled and waiting counts once: at 5 bytes in
    // held_ and 7 in files_, it adds 7, not 12.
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
    // The map's order matters below: from a folder's entry to the end are exactly the folders not
    // yet finished.
    std::map<WebDav::Path, std::vector<File>> byFolder;
    for (const File& file : files_)
        byFolder[file.path.parent()].push_back(file);
    // Emptied first, so that only files put back by an early return are asked about again.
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
                // A subfolder bearing the file's path is no proof that the file is still there.
                if (child && !child->isCollection && WatchLayout::isListedChild(*listed.value(), *child))
                    shown.insert(child->path);
            }
        }
        for (auto file = folder.second.begin(); file != folder.second.end(); ++file) {
            if (listed.hasError()) {
                logWarningFormat("[RefusedDeletes] %s could not be listed (%d): whether %s is gone is unknown",
                                 folder.first.str().c_str(), int(listed.error()), file->path.str().c_str());
                inDoubt_.insert(file->path.str());
            } else if (!shown.count(file->path)) {
                const WebDav::Result<> gone = settleLeftOut(client, *file);
                if (gone.hasError()) {
                    // This file and those after it in the folder go back, then the later folders
                    // whole. With a1, a2, a3 in one folder and b1 in the next, a link lost at a2
                    // puts back a2, a3 and b1; a1 stays settled.
                    files_.insert(files_.end(), file, folder.second.end());
                    for (auto rest = std::next(byFolder.find(folder.first)); rest != byFolder.end(); ++rest)
                        files_.insert(files_.end(), rest->second.begin(), rest->second.end());
                    return gone;
                }
                // settleLeftOut has already recorded the outcome; falling through would count a
                // gone file as held.
                continue;
            }
            held_[file->path.str()] = file->bytes;
        }
    }
    return WebDav::Result<>();
}

WebDav::Result<> RefusedDeletes::settleLeftOut(WebDav::Client& client, const File& file) {
    // A listing that leaves the file out is one answer against the delete's
    // own, and a store that refused and kept the file may list its folder
    // short: only the file's own 404 agrees that it went. Taken for gone on
    // the listing alone, the playlist file would go next and leave the file
    // in a folder no playlist lists.
    const WebDav::Result<bool> found = client.exists(file.path);
    // Returns before anything is recorded, so the caller can put the file back without it being
    // counted twice.
    if (found.hasError() && WatchLayout::endsLibraryWork(found.error()))
        return WebDav::Result<>::fromError(found.error());
    if (!found.hasError() && !found.value()) {
        goneBytes_ += file.bytes;
        return WebDav::Result<>();
    }
    if (found.hasError()) {
        logWarningFormat("[RefusedDeletes] the listing of %s leaves out %s but its own request fails (%d): whether "
                         "it is gone is unknown",
                         file.path.parent().str().c_str(), file.path.str().c_str(), int(found.error()));
        inDoubt_.insert(file.path.str());
    } else {
        logWarningFormat("[RefusedDeletes] the listing of %s leaves out %s, which its own request finds: it stays",
                         file.path.parent().str().c_str(), file.path.str().c_str());
    }
    // Reached both when the file was found and when its request failed: either way its bytes still
    // count.
    held_[file.path.str()] = file.bytes;
    return WebDav::Result<>();
}

}  // namespace Music
