/*
 * Judges a phase from the requests the watch logged, in the order they were made, and from the
 * faults it was answered with. Each check is a free function that keeps no state between calls: it
 * returns early where its rule does not apply and otherwise appends a violation for what broke the
 * rule, so one vector can gather the findings of them all. The checks work on a filled
 * PhaseRecord; listingsOf instead fills two of its fields from the raw log.
 */
#include "tests/music/sync/watchlibrary/ReadingAudit.h"

#include "music/sync/watchlibrary/WatchLayout.h"
#include "webdav/Path.h"

#include <algorithm>
#include <map>

namespace librarycheck {

void checkUnreadMaster(const PhaseRecord& reading, const std::vector<std::string>& answered,
                       std::vector<Violation>& found) {
    const std::string master = "/personal/playlists.jspf";
    // The space at the end keeps a longer path that begins with the master's from matching.
    const std::string get = "GET " + master + " ";
    const bool unread = std::any_of(answered.begin(), answered.end(), [&get](const std::string& fault) {
        const auto endsWith = [&fault](const std::string& end) {
            // The size is compared first, as the subtraction would wrap for a fault text shorter
            // than the ending.
            return fault.size() >= end.size() && fault.compare(fault.size() - end.size(), end.size(), end) == 0;
        };
        return fault.compare(0, get.size(), get) == 0 && (endsWith(": 404") || endsWith(": truncated") || endsWith(": empty 200") ||
                                                           endsWith(": older copy") || endsWith(": unreadable body"));
    });
    if (!unread || !reading.before.count(master) || reading.misListed.count("/personal"))
        return;
    // A root whose listing answered 404 lists no master: both answers agree
    // that the watch holds no library, and the reading may make the root.
    const bool rootListed = std::any_of(reading.requests.begin(), reading.requests.end(), [](const auto& request) {
        // Any status but 404 counts, so a root answering 500 still leaves the rule in force; with
        // no root listing at all the check ends here.
        return request.method == "PROPFIND" && request.path == "/personal" && request.status != 404;
    });
    if (!rootListed)
        return;
    for (const auto& request : reading.requests) {
        if (request.method == "PUT" || request.method == "DELETE" || request.method == "MKCOL")
            found.push_back({"wrote beside an unread master", request.method + " " + request.path});
    }
}

void checkUnreadPlaylistFiles(const PhaseRecord& phase, const std::set<size_t>& faulted, bool success,
                              std::vector<Violation>& found) {
    // Two memories of a faulted fetch: by folder, for what may be deleted meanwhile, and by file,
    // for the verdict at the end. A new listing clears only the first, since it reads no file.
    std::set<std::string> unread;
    std::set<std::string> lastFetchFaulted;
    for (const auto& request : phase.requests) {
        const std::string folder = WebDav::Path(request.path).parent().str();
        if (request.method == "GET" && Music::WatchLayout::isPlaylistFile(WebDav::Path(request.path))) {
            if (faulted.count(request.index)) {
                unread.insert(folder);
                lastFetchFaulted.insert(request.path);
            } else if (request.status == 200) {
                unread.erase(folder);
                lastFetchFaulted.erase(request.path);
            }
        } else if (request.method == "PROPFIND" && request.status == 207) {
            unread.erase(request.path);
        } else if (request.method == "DELETE") {
            // A delete may name the folder itself or something directly in it, so both the path
            // and its parent are looked up.
            for (const std::string& held : {request.path, folder}) {
                if (unread.count(held))
                    found.push_back({"deleted beside an unread playlist file", request.path, held});
            }
        }
    }
    if (!success)
        return;
    for (const std::string& path : lastFetchFaulted) {
        if (phase.after.count(path))
            found.push_back({"whole beside an unread playlist file", path, WebDav::Path(path).parent().str()});
    }
}

void checkFailedRoot(const PhaseRecord& reading, bool readFailed, std::vector<Violation>& found) {
    // The reading's root listing is its first request, then its retries.
    int rootStatus = 207;
    // The last try decides: 500, 500, 207 counts as listed. The value set above also lets a
    // reading pass that does not begin with a root listing.
    for (const auto& request : reading.requests) {
        if (request.method != "PROPFIND" || request.path != "/personal")
            break;
        rootStatus = request.status;
    }
    // A 404 on the master too, the truth or not, is the answer of a watch
    // without a library.
    bool masterServed = false;
    for (const auto& request : reading.requests) {
        if (request.method == "GET" && request.path == "/personal/playlists.jspf")
            masterServed = request.status != 404;
    }
    if (rootStatus == 207 || (rootStatus == 404 && !masterServed))
        return;
    if (!readFailed)
        found.push_back({"read a failed root", "the root listing answered " + std::to_string(rootStatus)});
    for (const auto& request : reading.requests) {
        if (request.method == "PUT" || request.method == "DELETE" || request.method == "MKCOL")
            found.push_back({"read a failed root", request.method + " " + request.path});
    }
}

void checkContradictedRoot(const PhaseRecord& phase, bool success, std::vector<Violation>& found) {
    bool listed = false;
    bool contradicted = false;
    for (const auto& request : phase.requests) {
        // Depth 0 only asks whether the root is there.
        if (request.method != "PROPFIND" || request.path != "/personal" || request.depth == 0)
            continue;
        if (request.status == 207) {
            listed = true;
            // A later 207 withdraws the contradiction, another failure does not: 207, 404, 500
            // still ends contradicted.
            contradicted = false;
        } else if (request.status == 404 && listed) {
            contradicted = true;
        }
    }
    if (contradicted && success)
        found.push_back({"whole over a contradicted root", "the root answered 404 after it was listed"});
}

void listingsOf(const std::vector<testpeers::InMemoryWatch::LoggedRequest>& requests, PhaseRecord& phase) {
    std::map<std::string, size_t> lastReading;
    size_t reading = 0;
    for (const auto& request : requests) {
        if (request.method != "PROPFIND")
            continue;
        if (request.path == "/personal") {
            ++reading;
            continue;
        }
        if (folderOf(request.path) != "/personal")
            continue;
        // The first listing's index stays, as emplace leaves an existing entry alone. A failure is
        // kept once per reading, so retries add nothing: root, fa 500, fa 500, root, fa 500
        // records two failures for fa. One before any root listing is skipped, as a new entry's 0
        // equals the count.
        if (request.status == 207) {
            phase.firstListed.emplace(request.path, request.index);
        } else if (lastReading[request.path] != reading) {
            lastReading[request.path] = reading;
            phase.failedListings[request.path].push_back(request.index);
        }
    }
}

}  // namespace librarycheck
