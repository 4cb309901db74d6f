#include "tests/music/sync/watchlibrary/ReservationAudit.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>

namespace librarycheck {

namespace {

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// Whether the path is the file or folder at, or below, the other.
bool atOrBelow(const std::string& path, const std::string& other) {
    return path == other ||
           (path.compare(0, other.size(), other) == 0 && path.size() > other.size() && path[other.size()] == '/');
}

// The audio files there when the phase began, by path with their bytes.
std::map<std::string, uint64_t> audioFilesBefore(const PhaseRecord& phase, bool foldCase) {
    std::map<std::string, uint64_t> held;
    for (const auto& node : phase.before) {
        if (node.second != "<folder>" && !isLibraryDocument(node.first))
            held[foldCase ? lowered(node.first) : node.first] = node.second.size();
    }
    return held;
}

// The audio files a DELETE the watch carried out but answered with a
// failure took, by path with their bytes: those there when the phase began
// and those the phase stored before it, each once.
std::map<std::string, uint64_t> deletedInDoubt(const PhaseRecord& phase, bool foldCase) {
    const auto spelt = [foldCase](const std::string& path) { return foldCase ? lowered(path) : path; };
    std::map<std::string, uint64_t> held = audioFilesBefore(phase, foldCase);
    std::map<std::string, uint64_t> doubted;
    for (const auto& request : phase.requests) {
        if (!request.carriedOut)
            continue;
        if (request.method == "PUT" && !isLibraryDocument(request.path))
            held[spelt(request.path)] = request.bodySize;
        if (request.method != "DELETE")
            continue;
        for (auto file = held.begin(); file != held.end();) {
            if (!atOrBelow(file->first, spelt(request.path))) {
                ++file;
                continue;
            }
            if (!isSuccess(request.status))
                doubted[file->first] += file->second;
            file = held.erase(file);
        }
    }
    return doubted;
}

// Whether the file the listing at this index left out is one the library
// had other word of: the playlist file of the listed folder, read whole
// after the listing, names it, and no request of the file's own answered
// otherwise. The library asks such a file on its own, and counts it when
// the watch answers; only the file's failure leaves it to the listing.
bool namedByPlaylistRead(const PhaseRecord& phase, size_t listing, bool foldCase) {
    const auto spelt = [foldCase](const std::string& path) { return spelledOnWatch(path, foldCase); };
    const std::string file = spelt(phase.requests[listing].leftOut);
    const std::string folder = spelt(phase.requests[listing].path);
    if (folderOf(file) != folder)
        return false;
    bool read = false;
    for (size_t at = listing + 1; at < phase.requests.size(); ++at) {
        const auto& request = phase.requests[at];
        const bool answered = request.carriedOut && isSuccess(request.status) && !phase.faulted.count(request.index);
        if (request.method == "GET" && request.status == 200 && !phase.faulted.count(request.index) &&
            spelt(request.path) == folder + "/playlist.jspf")
            read = true;
        if (request.method == "PROPFIND" && request.depth == 0 && spelt(request.path) == file && !answered)
            return false;
    }
    if (!read)
        return false;
    for (const auto& playlist : LibraryView::of(phase.before).playlists) {
        if (spelt(playlist.first) != folder + "/playlist.jspf")
            continue;
        for (const std::string& location : playlist.second.locations) {
            if (spelt(location) == file)
                return true;
        }
    }
    return false;
}

// Whether the request is a listing that left out a child the library had
// no other word of.
bool leftOutUnknowably(const PhaseRecord& phase, size_t at, bool foldCase) {
    const auto& request = phase.requests[at];
    return !request.leftOut.empty() && phase.misListed.count(request.path) &&
           !namedByPlaylistRead(phase, at, foldCase);
}

}  // namespace

std::set<std::string> storedUnseen(const std::vector<testpeers::InMemoryWatch::LoggedRequest>& requests,
                                   bool foldCase) {
    const auto spelt = [foldCase](const std::string& path) { return foldCase ? lowered(path) : path; };
    std::set<std::string> unseen;
    for (const auto& request : requests) {
        if (request.method == "PUT" && !isLibraryDocument(request.path)) {
            // An upload the watch took is counted as sent; one it neither
            // took nor stored leaves the file as it was.
            if (isSuccess(request.status))
                unseen.erase(spelt(request.path));
            else if (request.carriedOut)
                unseen.insert(spelt(request.path));
        } else if (request.method == "PROPFIND" && request.depth != 0 && request.carriedOut && isSuccess(request.status)) {
            const std::string folder = spelt(request.path);
            for (auto file = unseen.begin(); file != unseen.end();) {
                const bool shown = folderOf(*file) == folder && *file != spelt(request.leftOut);
                file = shown ? unseen.erase(file) : std::next(file);
            }
        }
    }
    return unseen;
}

std::set<size_t> rootsTakenForEmpty(const std::vector<testpeers::InMemoryWatch::LoggedRequest>& requests,
                                    size_t from, bool lastWentThrough, bool recordedNothing) {
    const auto isRootListing = [](const testpeers::InMemoryWatch::LoggedRequest& request) {
        return request.method == "PROPFIND" && request.path == "/personal" && request.depth != 0;
    };
    const auto ofTheRootsReading = [&isRootListing](const testpeers::InMemoryWatch::LoggedRequest& request) {
        return request.path == "/personal/playlists.jspf" || isRootListing(request);
    };
    std::set<size_t> roots;
    bool listedBefore = false;
    bool notFoundBefore = false;
    for (size_t at = 0; at < requests.size(); ++at) {
        const auto& root = requests[at];
        // A root listing cut off answers nothing; its retry answers for it.
        if (!isRootListing(root) || root.status == 0)
            continue;
        const bool agrees = notFoundBefore || (!listedBefore && recordedNothing);
        listedBefore = listedBefore || root.status != 404;
        notFoundBefore = root.status == 404;
        if (at < from || root.status != 404 || root.carriedOut || !agrees)
            continue;
        size_t next = at + 1;
        while (next < requests.size() && ofTheRootsReading(requests[next]))
            ++next;
        if (next < requests.size() || lastWentThrough)
            roots.insert(at - from);
    }
    return roots;
}

std::map<std::string, uint64_t> deletedUnsettled(std::map<std::string, uint64_t> carried, const PhaseRecord& phase,
                                                 bool foldCase) {
    const auto spelt = [foldCase](const std::string& path) { return foldCase ? lowered(path) : path; };
    const auto settle = [&carried](const std::function<bool(const std::string& file)>& settled) {
        for (auto file = carried.begin(); file != carried.end();)
            file = settled(file->first) ? carried.erase(file) : std::next(file);
    };
    // A listing settles such a file only where it shows it, or where the
    // file's own request agrees that it is gone: the library asks it when
    // the listing leaves it out, and one that fails leaves it in doubt.
    std::map<std::string, uint64_t> listedAway;
    std::map<std::string, uint64_t> held = audioFilesBefore(phase, foldCase);
    for (const auto& request : phase.requests) {
        const std::string path = spelt(request.path);
        const auto asked = listedAway.find(path);
        if (request.method == "PROPFIND" && request.depth == 0 && asked != listedAway.end()) {
            if (request.status != 207 && request.status != 404)
                carried.insert(*asked);
            listedAway.erase(asked);
        }
        if (!request.carriedOut)
            continue;
        if (request.method == "PUT" && !isLibraryDocument(request.path)) {
            held[path] = request.bodySize;
            carried.erase(path);
            listedAway.erase(path);
        } else if (request.method == "DELETE") {
            for (auto file = held.begin(); file != held.end();) {
                if (!atOrBelow(file->first, path)) {
                    ++file;
                    continue;
                }
                if (!isSuccess(request.status))
                    carried[file->first] = file->second;
                file = held.erase(file);
            }
            if (isSuccess(request.status))
                settle([&path](const std::string& file) { return atOrBelow(file, path); });
        } else if (request.method == "PROPFIND" && request.depth != 0 && isSuccess(request.status)) {
            for (const auto& file : carried) {
                if (folderOf(file.first) == path)
                    listedAway.insert(file);
            }
            settle([&path](const std::string& file) { return folderOf(file) == path; });
        }
    }
    return carried;
}

std::set<std::string> leftOutUnseen(std::set<std::string> carried, const PhaseRecord& phase, bool foldCase) {
    const auto spelt = [foldCase](const std::string& path) { return foldCase ? lowered(path) : path; };
    // What the root hid is each file its folders held when the phase began:
    // those the phase sent, the library counts as sent. A listing of the
    // root shows the folders, but of their files only their own does.
    std::set<std::string> inFolders;
    // The library counts no subfolder of a playlist folder by the listing
    // that shows it, only by the subfolder's own.
    std::set<std::string> subfolders;
    for (const auto& node : phase.before) {
        if (folderOf(node.first) == "/personal" || node.first == "/personal")
            continue;
        (node.second == "<folder>" ? subfolders : inFolders).insert(spelt(node.first));
    }
    for (size_t at = 0; at < phase.requests.size(); ++at) {
        const auto& request = phase.requests[at];
        if (phase.rootsTakenForEmpty.count(at))
            carried.insert(inFolders.begin(), inFolders.end());
        if (request.method != "PROPFIND" || request.depth == 0 || !request.carriedOut || !isSuccess(request.status))
            continue;
        const std::string folder = spelt(request.path);
        const std::string left = spelt(request.leftOut);
        for (auto child = carried.begin(); child != carried.end();) {
            // A listing of a folder the root's listing left out shows it too.
            const bool shown =
                ((folderOf(*child) == folder && !subfolders.count(*child)) || *child == folder) && *child != left;
            child = shown ? carried.erase(child) : std::next(child);
        }
        if (leftOutUnknowably(phase, at, foldCase))
            carried.insert(left);
    }
    return carried;
}

void checkPostedReservation(uint64_t posted, bool exact, const PhaseRecord& phase, uint64_t ghostBytes,
                            bool foldCase, std::vector<Violation>& found) {
    const uint64_t held = LibraryView::of(phase.after).heldBytes;
    // A file whose delete an earlier phase left in doubt, that no listing of
    // its folder settled since, the library counts still, by what it noted
    // of the folder.
    std::map<std::string, uint64_t> doubted = deletedInDoubt(phase, foldCase);
    doubted.insert(phase.deletedUnsettled.begin(), phase.deletedUnsettled.end());
    uint64_t inDoubt = ghostBytes;
    for (const auto& file : doubted)
        inDoubt += file.second;
    // What a listing left out that the library had no other word of (no
    // playlist file it read names it, or the file's own request failed), it
    // cannot count. Nor can it count a file the watch stored while it
    // answered a failure, that no listing showed since: an honest watch
    // holds no file it refused, and the library cannot tell the two apart.
    uint64_t unknowable = 0;
    for (const auto& node : phase.after) {
        const std::string& path = node.first;
        if (node.second == "<folder>" || isLibraryDocument(path))
            continue;
        bool leftOut = false;
        for (size_t at = 0; at < phase.requests.size() && !leftOut; ++at)
            leftOut = atOrBelow(path, phase.requests[at].leftOut) && leftOutUnknowably(phase, at, foldCase);
        const std::string spelt = foldCase ? lowered(path) : path;
        const bool leftOutBefore = std::any_of(phase.leftOutUnseen.begin(), phase.leftOutUnseen.end(),
                                               [&spelt](const std::string& child) { return atOrBelow(spelt, child); });
        if (leftOut || leftOutBefore || phase.storedUnseen.count(spelt))
            unknowable += node.second.size();
    }
    const std::string figures =
        "posts " + std::to_string(posted) + " B, the watch holds " + std::to_string(held) + " B under /personal/";
    if (posted + unknowable < held)
        found.push_back({"reservation below the watch", figures});
    else if (exact && posted > held + inDoubt)
        found.push_back({"reservation above the watch", figures});
}

}  // namespace librarycheck
