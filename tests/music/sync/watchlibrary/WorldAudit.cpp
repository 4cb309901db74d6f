#include "tests/music/sync/watchlibrary/WorldAudit.h"

#include <algorithm>
#include <set>

namespace librarycheck {

namespace {

bool holdsAudio(const Tree& tree, const std::string& folder) {
    for (auto node = tree.lower_bound(folder + "/"); node != tree.end(); ++node) {
        if (node->first.compare(0, folder.size() + 1, folder + "/") != 0)
            break;
        if (node->second != "<folder>" && !isLibraryDocument(node->first))
            return true;
    }
    return false;
}

// Whether the playlist file of the file's folder went while the library's
// only word of the folder was a listing that left the file out: no request
// named the file before the playlist file's delete was carried out. Such a
// listing cannot be told from the truth.
bool hiddenUntilThePlaylistFileWent(const PhaseRecord& phase, const std::string& file) {
    const std::string playlistFile = folderOf(file) + "/playlist.jspf";
    bool leftOut = false;
    for (const auto& request : phase.requests) {
        if (request.path == file)
            return false;
        if (request.method == "PROPFIND" && request.path == folderOf(file) && request.leftOut == file)
            leftOut = true;
        if (request.method == "DELETE" && request.path == playlistFile && request.carriedOut)
            return leftOut;
    }
    return false;
}

// Whether the file came into the folder after its playlist file went: the
// phase stored it after the last delete that took the playlist file. Its
// folder, made again, is a new one its playlist file was still to be
// written into, not a removal that stopped halfway.
bool sentAfterThePlaylistFileWent(const PhaseRecord& phase, const std::string& file) {
    const std::string folder = folderOf(file);
    bool went = false;
    bool sentAfter = false;
    for (const auto& request : phase.requests) {
        if (request.method == "DELETE" && request.carriedOut &&
            (request.path == folder + "/playlist.jspf" || request.path == folder)) {
            went = true;
            sentAfter = false;
        }
        if (request.method == "PUT" && request.carriedOut && request.path == file && went)
            sentAfter = true;
    }
    return sentAfter;
}

// Whether, after a refused delete of the file, a listing of the folder left
// it out and its own request answered 404 before the playlist file went:
// two answers that agree it is gone, which the library cannot tell from a
// watch that carried the delete out all the same.
bool toldGoneByTwoAnswers(const PhaseRecord& phase, const std::string& file) {
    const std::string playlistFile = folderOf(file) + "/playlist.jspf";
    bool refused = false;
    bool leftOut = false;
    bool agreed = false;
    for (const auto& request : phase.requests) {
        if (request.method == "DELETE" && request.path == file && !request.carriedOut)
            refused = true;
        if (request.method == "PROPFIND" && request.path == folderOf(file) && request.leftOut == file && refused)
            leftOut = true;
        if (request.method == "PROPFIND" && request.path == file && request.status == 404 && leftOut)
            agreed = true;
        if (request.method == "DELETE" && request.path == playlistFile && request.carriedOut)
            return agreed;
    }
    return false;
}

}  // namespace

void checkNoHalfFolder(const PhaseRecord& phase, std::vector<Violation>& found) {
    // A delete refused once and then carried out (a lost link's, sent
    // again) leaves nothing behind: what the folder holds then came after.
    std::set<std::string> refusedIn;
    for (const auto& request : phase.requests) {
        const bool failed = request.status == 0 || request.status >= 300;
        if (request.method == "DELETE" && failed && !request.carriedOut && !isPlaylistFile(request.path) &&
            phase.after.count(request.path) && !hiddenUntilThePlaylistFileWent(phase, request.path) &&
            !sentAfterThePlaylistFileWent(phase, request.path) && !toldGoneByTwoAnswers(phase, request.path))
            refusedIn.insert(folderOf(request.path));
    }
    for (const std::string& folder : refusedIn) {
        const std::string file = folder + "/playlist.jspf";
        if (phase.before.count(file) && !phase.after.count(file) && holdsAudio(phase.after, folder))
            found.push_back({"half folder", folder + " holds files without its playlist file", folder});
    }
}

void checkEveryFileTried(const LibraryCase& library, const PhaseRecord& phase, std::vector<Violation>& found) {
    const auto spelt = [&library](const std::string& path) { return spelledOnWatch(path, library.foldCase); };
    const LibraryView before = LibraryView::of(phase.before);
    // The tracks the unticked copies list: a reading deletes files no
    // playlist lists, one by one, a removal its tracks as well.
    std::set<std::string> tracks;
    for (const auto& held : before.playlists) {
        if (!library.unticked.count(held.second.identity))
            continue;
        for (const std::string& location : held.second.locations) {
            if (phase.before.count(location))
                tracks.insert(spelt(location));
        }
    }
    std::set<std::string> asked;
    std::set<std::string> refusedIn;
    bool linkLost = false;
    for (const auto& request : phase.requests) {
        const std::string path = spelt(request.path);
        if (request.method == "DELETE" || request.method == "PROPFIND")
            asked.insert(path);
        if (!refusedIn.empty() && request.status == 0)
            linkLost = true;
        const bool failed = request.status == 0 || request.status >= 300;
        if (request.method == "DELETE" && failed && !request.carriedOut && tracks.count(path))
            refusedIn.insert(folderOf(path));
    }
    if (linkLost)
        return;
    for (const auto& node : phase.before) {
        const std::string path = spelt(node.first);
        if (!refusedIn.count(folderOf(path)) || isPlaylistFile(path) || !phase.after.count(node.first) ||
            asked.count(path))
            continue;
        found.push_back({"removal stopped at a refused delete", node.first + " was not asked to go", folderOf(path)});
    }
}

void checkUnreadableKept(const PhaseRecord& phase, std::vector<Violation>& found) {
    for (auto node = phase.before.lower_bound(kElsewhere); node != phase.before.end(); ++node) {
        if (node->first.compare(0, kElsewhere.size(), kElsewhere) != 0)
            break;
        if (!phase.after.count(node->first))
            found.push_back({"deleted what it could not read", node->first, kElsewhere});
    }
}

void checkNothingShrunk(const LibraryCase& library, const PhaseRecord& phase, std::vector<Violation>& found) {
    const LibraryView before = LibraryView::of(phase.before);
    const LibraryView after = LibraryView::of(phase.after);
    for (const auto& held : before.playlists) {
        const auto now = after.playlists.find(held.first);
        if (now == after.playlists.end() || library.unticked.count(held.second.identity))
            continue;
        const std::string folder = folderOf(held.first);
        // A listing that left a file out, and the file's own 404, agree
        // that it is gone: the library cannot tell them from the truth.
        if (phase.misListed.count(folder))
            continue;
        // A removal that stopped at a file the watch kept leaves the playlist
        // file listing what the removal took; written again, it lists what
        // stays. Whether those deletes were the library's to make is
        // checkDeletes' to say.
        const bool stopped = removalStopped(phase, folder, library.foldCase);
        const auto takenByTheRemoval = [&](const std::string& location) {
            return stopped && std::any_of(phase.requests.begin(), phase.requests.end(), [&](const auto& request) {
                       return request.method == "DELETE" && request.carriedOut &&
                              spelledOnWatch(request.path, library.foldCase) ==
                                  spelledOnWatch(location, library.foldCase);
                   });
        };
        const PlaylistSpec* user = nullptr;
        for (const PlaylistSpec& spec : library.playlists) {
            if (!user && library.chosen.count(held.second.identity) && spec.identity.text == held.second.identity)
                user = &spec;
        }
        for (const std::string& location : held.second.locations) {
            const auto file = phase.before.find(location);
            if (file == phase.before.end() || file->second == "<folder>")
                continue;
            const bool wanted = !user || std::any_of(user->keys.begin(), user->keys.end(), [&](const std::string& key) {
                return audioPath(folder, key) == location;
            });
            const auto& listed = now->second.locations;
            if (wanted && std::find(listed.begin(), listed.end(), location) == listed.end() &&
                !takenByTheRemoval(location))
                found.push_back({"overwritten with less", held.first + " no longer lists " + location, folder});
        }
    }
}

void unlistedByAnyPlaylist(const Tree& tree, std::set<std::string>& files) {
    const LibraryView view = LibraryView::of(tree);
    std::set<std::string> listed;
    for (const auto& held : view.playlists)
        listed.insert(held.second.locations.begin(), held.second.locations.end());
    for (const auto& node : tree) {
        if (node.second != "<folder>" && !isLibraryDocument(node.first) && !listed.count(node.first))
            files.insert(node.first);
    }
}

void checkNotHeldBackForGood(const LibraryCase& library, const Tree& after, const std::string& why,
                             std::vector<Violation>& found) {
    const World& world = library.world;
    const std::string concerned = world.lasting == World::Lasting::RefusedDelete ? folderOf(world.path) : world.path;
    std::vector<Violation> shortfalls;
    checkSuccess(library, after, shortfalls);
    for (const Violation& shortfall : shortfalls) {
        // The all-tracks playlist is no playlist the user ticked: it cannot
        // list what a folder no reading reads holds, and a run that leaves
        // it unwritten says so.
        if (shortfall.detail.find("all-tracks playlist") != std::string::npos)
            continue;
        if (shortfall.folder.empty() || (shortfall.folder != concerned && shortfall.folder != kElsewhere))
            found.push_back({"held back for good", shortfall.detail + " (" + why + ")", shortfall.folder});
    }
}

}  // namespace librarycheck
