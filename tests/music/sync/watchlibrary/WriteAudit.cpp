#include "tests/music/sync/watchlibrary/LibraryAudit.h"

#include "tests/music/sync/watchlibrary/GoneAnswers.h"

#include <algorithm>
#include <iterator>

namespace librarycheck {

void checkNoWriteOverUnread(const PhaseRecord& phase, bool foldCase, std::vector<Violation>& found) {
    auto spelt = [foldCase](std::string path) { return foldCase ? lowered(path) : path; };
    // The files as the phase's requests leave them, from what it began with.
    std::set<std::string> files;
    for (const auto& node : phase.before) {
        if (node.second != "<folder>")
            files.insert(spelt(node.first));
    }
    std::set<std::string> known;
    // The folders the library listed or read a file of: of one the root's
    // listing left out and it never asked after so, it cannot know what it
    // holds (a folder found there when a file is written into it may be the
    // one the run has just made).
    std::set<std::string> asked;
    for (const auto& request : phase.requests) {
        const std::string path = spelt(request.path);
        if (request.method == "PROPFIND" && request.depth != 0)
            asked.insert(path);
        if (request.method == "GET")
            asked.insert(folderOf(path));
        if (request.method == "GET" && request.status == 200) {
            known.insert(path);
        } else if (request.method == "PUT" && request.carriedOut) {
            const std::string folder = folderOf(request.path);
            const bool unknowable = phase.misListed.count(folder) ||
                                    (phase.misListed.count("/personal") && !asked.count(folderOf(path)));
            if (isPlaylistFile(request.path) && files.count(path) && !known.count(path) && !unknowable)
                found.push_back({"wrote over an unread playlist file", request.path, folder});
            files.insert(path);
            known.insert(path);
        } else if (request.method == "DELETE" && request.carriedOut) {
            for (auto file = files.lower_bound(path); file != files.end() && file->compare(0, path.size(), path) == 0;)
                file = (*file == path || (*file)[path.size()] == '/') ? files.erase(file) : std::next(file);
        }
    }
}

void checkNothingSentTwice(const PhaseRecord& phase, const std::set<std::string>& unknowable,
                           const std::set<std::string>& unknowableFolders, std::vector<Violation>& found) {
    for (const auto& request : phase.requests) {
        if (request.method != "PUT" || request.path.size() < 4 ||
            request.path.compare(request.path.size() - 4, 4, ".sbc") != 0 || unknowable.count(request.path) ||
            unknowableFolders.count(folderOf(request.path)))
            continue;
        const auto held = phase.before.find(request.path);
        if (held != phase.before.end() &&
            testpeers::InMemoryWatch::bodyDigest(held->second) == request.bodyDigest)
            found.push_back({"sent twice", request.path, folderOf(request.path)});
    }
}

void checkFolderDeletes(const PhaseRecord& phase, bool foldCase, std::vector<Violation>& found) {
    const auto spelt = [foldCase](const std::string& path) { return foldCase ? lowered(path) : path; };
    // The files as the phase's requests leave them, from what it began with.
    std::set<std::string> files;
    std::set<std::string> folders = {"/personal"};
    for (const auto& node : phase.before)
        (node.second == "<folder>" ? folders : files).insert(spelt(node.first));
    std::set<std::string> excused;
    for (const std::string& folder : phase.misListed)
        excused.insert(spelt(folder));
    GoneAnswers gone(foldCase);
    for (const auto& request : phase.requests) {
        gone.note(request);
        // A request the watch answered as the tree says changed it only
        // with a 2xx; one answered with a fault, as the fault says.
        const bool changed = request.carriedOut && ((request.status >= 200 && request.status < 300) ||
                                                    phase.faulted.count(request.index));
        if (!changed || (request.method != "PUT" && request.method != "DELETE" && request.method != "MKCOL"))
            continue;
        const std::string path = spelt(request.path);
        // A write carried out under a fault stored only into a folder there.
        if (request.method != "DELETE") {
            if (folders.count(folderOf(path)))
                (request.method == "PUT" ? files : folders).insert(path);
            continue;
        }
        files.erase(path);
        for (auto folder = folders.lower_bound(path);
             folder != folders.end() && folder->compare(0, path.size(), path) == 0;)
            folder = (*folder == path || (*folder)[path.size()] == '/') ? folders.erase(folder) : std::next(folder);
        std::vector<std::string> taken;
        for (auto file = files.lower_bound(path + "/");
             file != files.end() && file->compare(0, path.size() + 1, path + "/") == 0;)
        {
            // A file whose own 404 and a listing agreed it was gone is no
            // file the library knew of, though the master names it.
            if (!gone.agree(*file))
                taken.push_back(*file);
            file = files.erase(file);
        }
        // A file whose folder's listing left it out unknowably is no proof.
        const bool unknowable = std::any_of(taken.begin(), taken.end(), [&excused](const std::string& file) {
            for (std::string folder = folderOf(file); folder.size() > kRoot.size(); folder = folderOf(folder)) {
                if (excused.count(folder))
                    return true;
            }
            return false;
        });
        if (!taken.empty() && !unknowable)
            found.push_back({"deleted unlisted files",
                             "DELETE " + request.path + " took " + taken.front() +
                                 (taken.size() > 1 ? " and " + std::to_string(taken.size() - 1) + " more" : ""),
                             request.path});
    }
}

}  // namespace librarycheck
