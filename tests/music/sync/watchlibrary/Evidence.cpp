#include "tests/music/sync/watchlibrary/Evidence.h"

#include "music/sync/watchlibrary/WatchLayout.h"

#include <utility>

namespace librarycheck {

namespace {

const char* const kMaster = "/personal/playlists.jspf";

bool answered(int status) {
    return status >= 200 && status < 300;
}

bool readWhole(const PhaseRecord& phase, const testpeers::InMemoryWatch::LoggedRequest& request) {
    return request.method == "GET" && request.status == 200 && !phase.faulted.count(request.index);
}

}  // namespace

std::string Evidence::spelt(std::string path) const {
    return spelledOnWatch(std::move(path), foldCase_);
}

bool Evidence::readAsListed(const PhaseRecord& phase, size_t listing, const std::string& file) const {
    const std::string path = spelt(file);
    for (size_t at = listing + 1; at < phase.requests.size(); ++at) {
        const auto& request = phase.requests[at];
        const std::string asked = spelt(request.path);
        const bool takes = asked == path || path.compare(0, asked.size() + 1, asked + "/") == 0;
        if (request.carriedOut && ((request.method == "PUT" && asked == path) || (request.method == "DELETE" && takes)))
            return false;
        if (readWhole(phase, request) && asked == path)
            return true;
    }
    return false;
}

std::set<std::string> Evidence::misListedWithout(const PhaseRecord& phase) {
    // A master read whole in the phase names its files for the whole phase:
    // the reading reads it after the root's listing, and weighs the two.
    bool masterRead = false;
    for (const auto& request : phase.requests) {
        if (readWhole(phase, request) && request.path == kMaster)
            masterRead = true;
    }
    const LibraryView before = LibraryView::of(phase.before);
    std::set<std::string> without;
    for (size_t at = 0; at < phase.requests.size(); ++at) {
        const auto& request = phase.requests[at];
        // A file read whole is the library's evidence from the read on; a
        // read after a listing weighs against it only as readAsListed says.
        if (readWhole(phase, request) && Music::WatchLayout::isPlaylistFile(WebDav::Path(request.path)))
            known_.insert(spelt(request.path));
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
        const bool known = !file.empty() && (known_.count(spelt(file)) || readAsListed(phase, at, file) ||
                                             (masterRead && before.names(file, foldCase_)));
        if (!known)
            without.insert(request.path);
        else
            toldApart_.insert(WebDav::Path(file).parent().str());
    }
    return without;
}

}  // namespace librarycheck
