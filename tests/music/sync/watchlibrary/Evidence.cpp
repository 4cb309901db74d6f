#include "tests/music/sync/watchlibrary/Evidence.h"

#include "music/sync/watchlibrary/WatchLayout.h"

#include <utility>

namespace librarycheck {

namespace {

const char* const kMaster = "/personal/playlists.jspf";

bool answered(int status) {
    return status >= 200 && status < 300;
}

}  // namespace

std::string Evidence::spelt(std::string path) const {
    return spelledOnWatch(std::move(path), foldCase_);
}

std::set<std::string> Evidence::misListedWithout(const PhaseRecord& phase) {
    // A master read whole in the phase names its files for the whole phase:
    // the reading reads it after the root's listing, and weighs the two.
    bool masterRead = false;
    for (const auto& request : phase.requests) {
        const bool whole = request.method == "GET" && request.status == 200 && !phase.faulted.count(request.index);
        if (whole && request.path == kMaster)
            masterRead = true;
        if (whole && Music::WatchLayout::isPlaylistFile(WebDav::Path(request.path)))
            known_.insert(spelt(request.path));
    }
    const LibraryView before = LibraryView::of(phase.before);
    std::set<std::string> without;
    for (const auto& request : phase.requests) {
        // A file the library wrote is its evidence from the write on: a
        // write after a listing that left the file out was made on that
        // listing's word, and tells nothing against it.
        if (request.method == "PUT" && request.carriedOut && answered(request.status) &&
            Music::WatchLayout::isPlaylistFile(WebDav::Path(request.path)))
            known_.insert(spelt(request.path));
        if (request.method == "DELETE" && request.carriedOut) {
            const std::string gone = spelt(request.path);
            for (auto file = known_.lower_bound(gone); file != known_.end() && file->compare(0, gone.size(), gone) == 0;)
                file = known_.erase(file);
        }
        if (request.method != "PROPFIND" || request.leftOut.empty())
            continue;
        const WebDav::Path left(request.leftOut);
        const std::string file = Music::WatchLayout::isPlaylistFile(left) ? left.str()
                                 : request.path == "/personal"             ? left.str() + "/playlist.jspf"
                                                                           : std::string();
        const bool known = !file.empty() && (known_.count(spelt(file)) || (masterRead && before.names(file, foldCase_)));
        if (!known)
            without.insert(request.path);
        else
            toldApart_.insert(WebDav::Path(file).parent().str());
    }
    return without;
}

}  // namespace librarycheck
