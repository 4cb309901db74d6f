#include "tests/music/sync/watchlibrary/GoneAnswers.h"

#include "tests/music/sync/watchlibrary/LibraryAudit.h"

#include <utility>

namespace librarycheck {

std::string GoneAnswers::spelt(std::string path) const {
    return spelledOnWatch(std::move(path), foldCase_);
}

void GoneAnswers::note(const testpeers::InMemoryWatch::LoggedRequest& request) {
    const std::string path = spelt(request.path);
    const bool answered = request.status >= 200 && request.status < 300;
    const bool listing = request.method == "PROPFIND" && request.depth != 0;
    if (listing && answered) {
        // A listing shows every file of the folder but the one it left out.
        const std::string leftOut = spelt(request.leftOut);
        for (auto file = said_.begin(); file != said_.end();) {
            if (file->first.substr(0, file->first.rfind('/')) == path && file->first != leftOut)
                file = said_.erase(file);
            else
                ++file;
        }
        if (!leftOut.empty())
            said_[leftOut].leftOut = true;
        return;
    }
    if (listing)
        return;
    // The file's own request: a 404 says it is not there, a success that it
    // is, and so does a write of it the watch carried out.
    if (request.method == "PUT" || request.method == "DELETE") {
        if (request.method == "PUT" && request.carriedOut)
            said_.erase(path);
        return;
    }
    if (request.status == 404)
        said_[path].ownNotFound = true;
    else if (answered)
        said_.erase(path);
}

bool GoneAnswers::agree(const std::string& file) const {
    const auto found = said_.find(spelt(file));
    return found != said_.end() && found->second.ownNotFound && found->second.leftOut;
}

}  // namespace librarycheck
