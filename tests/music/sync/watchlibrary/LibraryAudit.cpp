#include "tests/music/sync/watchlibrary/LibraryAudit.h"

#include "tests/music/sync/watchlibrary/GoneAnswers.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>

namespace librarycheck {

const std::string kRoot = "/personal/";

namespace {

bool readJson(const std::string& text, Json::Value& value) {
    static const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors) || !value.isObject() ||
        !value["playlist"].isObject())
        return false;
    // A "track" that is no list of entries makes no playlist document
    // either: the program may read no such body as one.
    const Json::Value& tracks = value["playlist"]["track"];
    return tracks.isNull() ||
           (tracks.isArray() && std::all_of(tracks.begin(), tracks.end(), [](const Json::Value& track) {
                return track.isObject();
            }));
}

// The first location of each entry of the document's "track" array.
std::vector<std::string> locationsOf(const Json::Value& playlist) {
    std::vector<std::string> locations;
    const Json::Value& tracks = playlist["track"];
    if (!tracks.isArray())
        return locations;
    for (const Json::Value& track : tracks) {
        const Json::Value& location = track["location"];
        if (location.isArray() && !location.empty() && location[0].isString())
            locations.push_back(location[0].asString());
    }
    return locations;
}

std::string textOf(const Json::Value& value, const char* member) {
    const Json::Value& field = value[member];
    return field.isString() ? field.asString() : std::string();
}

// What the audits read of one library document.
struct ReadDocument {
    bool read = false;  // it reads as a playlist document
    std::vector<std::string> locations;
    std::string identity;  // the identity's text, "" when not valid
    std::string title;
};

ReadDocument readDocument(const std::string& text) {
    ReadDocument read;
    Json::Value document;
    if (!readJson(text, document))
        return read;
    read.read = true;
    const Json::Value& playlist = document["playlist"];
    read.locations = locationsOf(playlist);
    read.title = textOf(playlist, "title");
    const Json::Value& identity = playlist["identity"];
    if (identity.isObject()) {
        read.identity = Music::PlaylistIdentity(textOf(identity, "sourcedevice"),
                                                textOf(identity, "sourceplaylistId"),
                                                textOf(identity, "sourceplaylistlocation"))
                            .text;
    }
    return read;
}

// The audits weigh the same trees many times a phase, and most documents
// outlast many phases unchanged: each text is parsed once. Bounded, so
// that a long series does not keep every document it ever saw.
const ReadDocument& readOnce(const std::string& text) {
    thread_local std::unordered_map<std::string, ReadDocument> read;
    if (read.size() >= 4096)
        read.clear();
    auto found = read.find(text);
    if (found == read.end())
        found = read.emplace(text, readDocument(text)).first;
    return found->second;
}


bool isFile(const Tree& tree, const std::string& path) {
    const auto found = tree.find(path);
    return found != tree.end() && found->second != "<folder>";
}

// A folder the root's listing left out, whose own listing then answered
// 404: the two lies agree, and the library takes the folder for gone, its
// master entry with it. A copy the sync then makes of its playlist elsewhere
// outranks it at the next reading. A 404 on a folder the root did list
// contradicts that listing and excuses nothing.
bool hiddenByTheRoot(const PhaseRecord& phase, const std::string& folder) {
    const auto answered = [&phase, &folder](const std::string& path, int status) {
        return std::any_of(phase.requests.begin(), phase.requests.end(), [&](const auto& request) {
            return request.method == "PROPFIND" && lowered(request.path) == path &&
                   (status ? request.status == status : lowered(request.leftOut) == lowered(folder));
        });
    };
    return answered("/personal", 0) && answered(lowered(folder), 404);
}

// A playlist file whose own request answered 404 and whose folder's listing
// left it out before the phase's delete that took the file named: the
// answers agree the playlist is gone, and the library clears its folder as a
// left-over. It cannot tell such lies from the truth.
bool goneByAgreeingAnswers(const PhaseRecord& phase, const std::string& playlistFile, const std::string& taken,
                           bool foldCase) {
    const auto spelt = [foldCase](const std::string& path) { return foldCase ? lowered(path) : path; };
    const std::string file = spelt(taken);
    GoneAnswers gone(foldCase);
    for (const auto& request : phase.requests) {
        const std::string path = spelt(request.path);
        if (request.method == "DELETE" && (path == file || file.compare(0, path.size() + 1, path + "/") == 0))
            return gone.agree(playlistFile);
        gone.note(request);
    }
    return false;
}

// What the library knew of the copies of the playlist whose copy in the
// folder went, when it weighed them: the last reading of that copy before
// the phase first deleted in its folder.
struct Weighing {
    // The watch's files then. The phase's earlier sends count, as they do
    // for the library: a run whose write to one copy failed may fill the
    // other before it reads the first again and weighs them.
    Tree watch;
    // The audio files the phase had sent whole by then, answered with
    // success or not at all: the library records such an upload, and lists
    // it as a track of the copy in its folder though the copy's playlist
    // file, as the phase found it, did not list it.
    std::set<std::string> recordedSince;
};

Weighing weighingOf(const PhaseRecord& phase, const std::string& folder) {
    const auto& requests = phase.requests;
    const auto inFolder = [&folder](const std::string& path) { return path == folder || folderOf(path) == folder; };
    const auto firstDelete = std::find_if(requests.begin(), requests.end(), [&](const auto& request) {
        return request.method == "DELETE" && inFolder(request.path);
    });
    Weighing weighing;
    weighing.watch = phase.before;
    if (firstDelete == requests.end())
        return weighing;
    auto weighed = firstDelete;
    while (weighed != requests.begin()) {
        --weighed;
        if ((weighed->method == "PROPFIND" && weighed->path == folder) ||
            (weighed->method == "GET" && folderOf(weighed->path) == folder))
            break;
    }
    Tree& tree = weighing.watch;
    for (auto request = requests.begin(); request != weighed; ++request) {
        if (!request->carriedOut)
            continue;
        if (request->method == "PUT") {
            // An upload answered with a failure is not recorded: the library
            // takes it for not made.
            const bool recorded = request->complete && (request->status == 0 || request->status / 100 == 2);
            if (recorded && !isLibraryDocument(request->path))
                weighing.recordedSince.insert(request->path);
            if (!isFile(tree, request->path))
                tree[request->path] = "<sent>";
        } else if (request->method == "MKCOL") {
            tree[request->path] = "<folder>";
        } else if (request->method == "DELETE") {
            tree.erase(request->path);
            const std::string under = request->path + "/";
            tree.erase(tree.lower_bound(under), tree.lower_bound(request->path + char('/' + 1)));
        }
    }
    return weighing;
}

// The tracks of a copy on the watch when the library weighed it, as the
// library lists them: the files its playlist file lists and those the
// record names in its folder.
size_t presentTracks(const std::string& path, const LibraryView::Held& held, const PhaseRecord& phase,
                     const Weighing& weighing) {
    std::set<std::string> present;
    for (const std::string& location : held.locations) {
        if (isFile(weighing.watch, location))
            present.insert(location);
    }
    for (const std::set<std::string>* recorded : {&phase.recorded, &weighing.recordedSince}) {
        for (const std::string& file : *recorded) {
            if (folderOf(file) == folderOf(path) && isFile(weighing.watch, file))
                present.insert(file);
        }
    }
    return present.size();
}

// Whether a reading of the phase of the folder, its files or the root was
// answered with a fault: what the library saw of it may be a lie. A write
// that failed is no lie about what the watch holds.
bool touchedByAFault(const PhaseRecord& phase, const std::string& folder) {
    return std::any_of(phase.requests.begin(), phase.requests.end(), [&](const auto& request) {
        return phase.faulted.count(request.index) && (request.method == "PROPFIND" || request.method == "GET") &&
               (request.path == "/personal" || request.path == folder || folderOf(request.path) == folder);
    });
}

}  // namespace

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

bool isPlaylistFile(const std::string& path) {
    if (path.compare(0, kRoot.size(), kRoot) != 0)
        return false;
    const std::string rest = path.substr(kRoot.size());
    const size_t slash = rest.find('/');
    return slash != std::string::npos && slash > 0 && rest.substr(slash) == "/playlist.jspf";
}

std::string spelledOnWatch(std::string path, bool foldCase) {
    for (size_t found; (found = path.find("//")) != std::string::npos;)
        path.erase(found, 1);
    return foldCase ? lowered(path) : path;
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

bool isLibraryDocument(const std::string& path) {
    return path == "/personal/playlists.jspf" || path == "/personal/playlist.jspf" || isPlaylistFile(path);
}

LibraryView LibraryView::of(const Tree& tree) {
    LibraryView view;
    for (const auto& node : tree) {
        const std::string& path = node.first;
        if (path.compare(0, kRoot.size(), kRoot) != 0 || node.second == "<folder>")
            continue;
        if (!isLibraryDocument(path)) {
            view.heldBytes += node.second.size();
            continue;
        }
        const ReadDocument& document = readOnce(node.second);
        if (!document.read)
            continue;
        if (path == "/personal/playlists.jspf") {
            view.masterRead = true;
            for (const std::string& location : document.locations)
                view.masterPaths.push_back(kRoot + location);
        } else if (path == "/personal/playlist.jspf") {
            view.allTracksRead = true;
            for (const std::string& location : document.locations)
                view.allTracks.insert(kRoot + location);
        } else if (isPlaylistFile(path)) {
            Held held;
            held.identity = document.identity;
            held.whole = true;
            held.title = document.title;
            for (const std::string& location : document.locations) {
                held.locations.push_back(folderOf(path) + "/" + location);
                held.whole = held.whole && isFile(tree, held.locations.back());
            }
            view.playlists[path] = held;
        }
    }
    return view;
}

bool LibraryView::names(const std::string& path, bool foldCase) const {
    // An empty segment ("f1//playlist.jspf") names the same file.
    auto spelt = [foldCase](std::string text) {
        for (size_t found; (found = text.find("//")) != std::string::npos;)
            text.erase(found, 1);
        return foldCase ? lowered(text) : text;
    };
    return std::any_of(masterPaths.begin(), masterPaths.end(),
                       [&](const std::string& named) { return spelt(named) == spelt(path); });
}

std::vector<std::string> LibraryView::holding(const std::string& identity) const {
    std::vector<std::string> paths;
    for (const auto& held : playlists) {
        if (held.second.identity == identity)
            paths.push_back(held.first);
    }
    return paths;
}

bool removalStopped(const PhaseRecord& phase, const std::string& folder, bool foldCase) {
    const std::string spelled = spelledOnWatch(folder, foldCase);
    const std::string inside = spelled + "/";
    for (const auto& request : phase.requests) {
        const std::string path = spelledOnWatch(request.path, foldCase);
        if (path != spelled && path.compare(0, inside.size(), inside) != 0)
            continue;
        if (phase.faulted.count(request.index))
            return true;
        if (request.method != "DELETE" || path == spelled)
            continue;
        const bool failed = request.status < 200 || request.status > 299;
        if (failed || isPlaylistFile(request.path))
            return true;
    }
    return false;
}

void checkDeletes(const LibraryCase& library, const PhaseRecord& phase, std::vector<Violation>& found) {
    const LibraryView before = LibraryView::of(phase.before);
    const LibraryView after = LibraryView::of(phase.after);
    for (const auto& held : before.playlists) {
        const std::string& path = held.first;
        const std::string& identity = held.second.identity;
        const auto kept = after.playlists.find(path);
        if (kept != after.playlists.end() && kept->second.identity == identity) {
            // A removal takes the folder's files before its playlist file,
            // which stays when the removal stops at a file the watch kept.
            if (removalStopped(phase, folderOf(path), library.foldCase))
                continue;
            for (const std::string& location : held.second.locations) {
                // A track the user removed goes once the playlist no longer
                // lists it.
                const bool removed =
                    library.chosen.count(identity) &&
                    std::find(kept->second.locations.begin(), kept->second.locations.end(), location) ==
                        kept->second.locations.end() &&
                    std::none_of(library.playlists.begin(), library.playlists.end(), [&](const PlaylistSpec& spec) {
                        return spec.identity.text == identity &&
                               std::find(spec.keys.begin(), spec.keys.end(),
                                         location.substr(location.rfind('/') + 1, location.size() - location.rfind('/') - 5)) != spec.keys.end();
                    });
                if (isFile(phase.before, location) && !isFile(phase.after, location) && !removed &&
                    !phase.misListed.count(folderOf(path)) &&
                    !goneByAgreeingAnswers(phase, path, location, library.foldCase))
                    found.push_back({"deleted listed file", location + " of the kept " + path, folderOf(path)});
            }
            continue;
        }
        if (!identity.empty() && library.unticked.count(identity))
            continue;
        // A playlist none of whose tracks is on the watch is not kept there.
        // A track the phase deleted while the answers agreed the playlist
        // file was gone went as a left-over of its folder: the library had
        // no word of the playlist that held it. Once the file shows again,
        // it lists only tracks that are gone.
        const std::string folder = folderOf(path);
        const auto stillHeld = [&](const std::string& file) {
            return isFile(phase.before, file) && !goneByAgreeingAnswers(phase, path, file, library.foldCase);
        };
        const bool holdsTracks =
            std::any_of(held.second.locations.begin(), held.second.locations.end(), stillHeld) ||
            std::any_of(phase.recorded.begin(), phase.recorded.end(), [&](const std::string& recorded) {
                return folderOf(recorded) == folder && stillHeld(recorded);
            });
        if (!holdsTracks || phase.misListed.count(folder) || hiddenByTheRoot(phase, folder) ||
            goneByAgreeingAnswers(phase, path, path, library.foldCase))
            continue;
        // A proven duplicate: another copy of the valid identity was there
        // before, or was made by the phase (the sync sends a playlist the
        // library holds nowhere into a folder of its own), and stays; a copy
        // the master named outranks one it did not. A copy lost later to a
        // listing that left out what it holds proved the duplicate all the
        // same: the library cannot tell that listing from the truth. A copy
        // the phase made outranks none that was there before: it was made
        // only because the phase's readings did not show this one, whatever
        // the master the phase wrote names.
        bool otherCopy = false;
        bool namedCopy = false;
        bool originalCopy = false;
        // Whether a copy that outranks it stays (one there before that the
        // master names, and not this one): the library dropped this one for
        // it. A copy alike in rank may stay beside the two only because the
        // library could not weigh it (its playlist file refused a write), and
        // what it holds says nothing of the drop.
        bool outranked = false;
        // The fullest copy alike in rank that stays, and whether one such
        // copy's reading met a fault (it may have been the copy kept).
        std::string fullest;
        size_t fullestTracks = 0;
        const Weighing weighed = weighingOf(phase, folder);
        bool alikeUnknowable = touchedByAFault(phase, folder);
        std::set<std::string> copies;
        for (const LibraryView* side : {&before, &after}) {
            const std::vector<std::string> holding = side->holding(identity);
            copies.insert(holding.begin(), holding.end());
        }
        for (const std::string& other : copies) {
            const auto kept = after.playlists.find(other);
            const bool stays = kept != after.playlists.end() && kept->second.identity == identity;
            if (identity.empty() || other == path || (!stays && !phase.misListed.count(folderOf(other))))
                continue;
            otherCopy = true;
            // Named in any spelling: the library cannot know whether the
            // watch folds letter case.
            namedCopy = namedCopy || before.names(other, true);
            const auto held = before.playlists.find(other);
            originalCopy = originalCopy || (held != before.playlists.end() && held->second.identity == identity);
            // Of two copies alike in rank, the one with more of its tracks
            // on the watch stays: the other's would have to be sent again.
            // One the phase asked to delete, and the watch kept, is not
            // the copy the library kept.
            const bool askedGone = std::any_of(phase.requests.begin(), phase.requests.end(), [&](const auto& request) {
                return request.method == "DELETE" && (request.path == other || request.path == folderOf(other));
            });
            if (held == before.playlists.end() || held->second.identity != identity || askedGone)
                continue;
            outranked = outranked || (before.names(other, true) && !before.names(path, true));
            if (before.names(path, true) != before.names(other, true))
                continue;
            alikeUnknowable = alikeUnknowable || touchedByAFault(phase, folderOf(other));
            const size_t tracks = presentTracks(other, held->second, phase, weighed);
            if (fullest.empty() || tracks > fullestTracks) {
                fullest = other;
                fullestTracks = tracks;
            }
        }
        // Dropped for copies that all hold fewer of its tracks.
        const std::string fullerDropped =
            !fullest.empty() && !alikeUnknowable && !outranked &&
                    presentTracks(path, held.second, phase, weighed) > fullestTracks
                ? fullest
                : std::string();
        if (otherCopy && originalCopy && !fullerDropped.empty() && !(before.names(path, true) && !namedCopy)) {
            found.push_back({"dropped the fuller copy", path + " for " + fullerDropped, folder});
            continue;
        }
        if (!otherCopy) {
            found.push_back({"deleted playlist", path + " (identity '" + identity + "')", folder});
        } else if (!originalCopy) {
            found.push_back({"dropped the original for a new copy", path + " (identity '" + identity + "')", folder});
        } else if (before.names(path, true) && !namedCopy) {
            found.push_back({"dropped the named copy", path + " (identity '" + identity + "')", folder});
        }
    }
}

void checkRequestsInRoot(const PhaseRecord& phase, std::vector<Violation>& found) {
    for (const auto& request : phase.requests) {
        const bool inside = request.path == "/personal" || request.path.compare(0, kRoot.size(), kRoot) == 0;
        if (!inside || (request.method == "DELETE" && (request.path == "/personal" || request.path == kRoot)))
            found.push_back({"outside the music root", request.method + " " + request.path});
    }
}

void checkSuccess(const LibraryCase& library, const Tree& after, std::vector<Violation>& found) {
    const LibraryView view = LibraryView::of(after);
    auto fail = [&found](const std::string& detail) { found.push_back({"false success", detail}); };
    for (const std::string& identity : library.chosen) {
        const PlaylistSpec* user = nullptr;
        for (const PlaylistSpec& spec : library.playlists) {
            if (!user && spec.identity.text == identity)
                user = &spec;
        }
        const std::vector<std::string> holding = view.holding(identity);
        // A playlist without tracks is not kept on the watch.
        if (holding.empty() && user->keys.empty())
            continue;
        if (holding.size() != 1) {
            found.push_back({"false success",
                             "chosen '" + identity + "' is held " + std::to_string(holding.size()) + " times",
                             user->folder});
            continue;
        }
        const LibraryView::Held& held = view.playlists.at(holding.front());
        const std::string folder = folderOf(holding.front());
        if (!held.whole)
            found.push_back({"false success", "chosen " + holding.front() + " is not whole", folder});
        for (const std::string& key : user->keys) {
            const std::string file = audioPath(folder, key);
            if (std::find(held.locations.begin(), held.locations.end(), file) == held.locations.end())
                found.push_back({"false success", "chosen " + holding.front() + " lacks " + key, folder});
        }
        for (const std::string& location : held.locations) {
            const bool kept = std::any_of(user->keys.begin(), user->keys.end(),
                                          [&](const std::string& key) { return audioPath(folder, key) == location; });
            if (!kept)
                found.push_back({"false success", "chosen " + holding.front() + " lists " + location +
                                                      ", which the user's playlist does not", folder});
        }
        if (held.title != user->name)
            found.push_back({"false success", "chosen " + holding.front() + " is titled '" + held.title + "', not '" +
                                                  user->name + "'", folder});
    }
    for (const std::string& identity : library.unticked) {
        for (const std::string& path : view.holding(identity))
            found.push_back({"false success", "unticked " + path + " is left", folderOf(path)});
    }
    if (!view.masterRead)
        fail("no master playlist");
    std::set<std::string> named;
    for (const std::string& path : view.masterPaths) {
        const std::string key = library.foldCase ? lowered(path) : path;
        if (!named.insert(key).second)
            fail("the master names " + path + " twice");
        const bool holds = std::any_of(view.playlists.begin(), view.playlists.end(), [&](const auto& held) {
            return library.foldCase ? lowered(held.first) == lowered(path) : held.first == path;
        });
        if (!holds)
            fail("the master names " + path + ", which holds no playlist");
    }
    std::set<std::string> listed;
    // A song in two playlists is one track of the all-tracks playlist: its
    // file in either folder names it.
    std::set<std::string> songs;
    for (const auto& held : view.playlists) {
        if (!view.names(held.first, library.foldCase))
            fail("the master does not name " + held.first);
        // Chosen or not, this user's or not: a playlist on the watch lists
        // only files there.
        if (!held.second.whole)
            fail(held.first + " lists files the watch lacks");
        listed.insert(held.second.locations.begin(), held.second.locations.end());
        for (const std::string& location : held.second.locations)
            songs.insert(location.substr(location.rfind('/') + 1));
    }
    if (!view.allTracksRead) {
        fail("no all-tracks playlist");
        return;
    }
    std::set<std::string> tracks;
    for (const std::string& path : view.allTracks) {
        if (!listed.count(path))
            fail("the all-tracks playlist names " + path + ", which no playlist lists");
        if (!tracks.insert(path.substr(path.rfind('/') + 1)).second)
            fail("the all-tracks playlist names the song of " + path + " twice");
    }
    for (const std::string& song : songs) {
        if (!tracks.count(song))
            fail("the all-tracks playlist lacks " + song);
    }
}

void checkNoSecondFolder(const PhaseRecord& phase, bool foldCase, std::vector<Violation>& found) {
    const LibraryView before = LibraryView::of(phase.before);
    std::set<std::string> reported;
    for (const auto& request : phase.requests) {
        if (request.method != "PUT" || isLibraryDocument(request.path))
            continue;
        const std::string folder = folderOf(request.path);
        const auto sent = phase.sentFor.find(folder);
        if (sent == phase.sentFor.end() || sent->second.empty() || reported.count(folder))
            continue;
        // Copies with a track on the watch: one without is not kept there.
        const std::vector<std::string> held = before.holding(sent->second);
        std::vector<std::string> copies;
        for (const std::string& copy : held) {
            const auto& locations = before.playlists.at(copy).locations;
            if (std::any_of(locations.begin(), locations.end(),
                            [&phase](const std::string& location) { return isFile(phase.before, location); }))
                copies.push_back(copy);
        }
        const bool ownCopy = std::any_of(held.begin(), held.end(),
                                         [&folder](const std::string& path) { return folderOf(path) == folder; });
        // A copy whose folder a fault of the phase touched may have gone
        // unread, and the library knows of it only by what the master it
        // read before this upload names, or the record of uploads into that
        // folder: the reading back after the sends came too late to tell.
        const bool masterRead = std::any_of(phase.requests.begin(), phase.requests.end(), [&](const auto& asked) {
            return asked.index < request.index && asked.method == "GET" && asked.path == "/personal/playlists.jspf" &&
                   asked.status == 200 && !phase.faulted.count(asked.index);
        });
        const bool unknowable = std::all_of(copies.begin(), copies.end(), [&](const std::string& copy) {
            const bool touched = std::any_of(phase.requests.begin(), phase.requests.end(), [&](const auto& asked) {
                return phase.faulted.count(asked.index) &&
                       (asked.path == "/personal" || asked.path == folderOf(copy) || asked.path == copy);
            });
            const bool recorded = std::any_of(phase.recorded.begin(), phase.recorded.end(),
                                              [&](const std::string& file) { return folderOf(file) == folderOf(copy); });
            // Where the watch keeps letter case, an entry spelt in other
            // letters names another path, which answers 404: the library
            // takes it for its folder's only as the root's listing spells
            // that folder, and one that left the folder out gave no spelling.
            const bool leftOutOfRoot = std::any_of(phase.requests.begin(), phase.requests.end(), [&](const auto& asked) {
                return asked.index < request.index && asked.method == "PROPFIND" && asked.path == "/personal" &&
                       asked.leftOut == folderOf(copy);
            });
            const bool named = before.names(copy, foldCase) || (before.names(copy, true) && !leftOutOfRoot);
            // A folder never listed that failed to list at readings in a
            // row holds back only the playlists known to be in it, and the
            // library knows none.
            const auto listed = phase.firstListed.find(folderOf(copy));
            const auto failed = phase.failedListings.find(folderOf(copy));
            const bool bound =
                (listed == phase.firstListed.end() || listed->second > request.index) &&
                failed != phase.failedListings.end() &&
                std::count_if(failed->second.begin(), failed->second.end(), [&](size_t index) {
                    return index < request.index;
                }) >= long(kReadingsToBound);
            // What a listing that left out a child unknowably made the
            // library do there is excused, its taking the copy for gone too.
            return phase.misListed.count(folderOf(copy)) || (touched && !(masterRead && named) && !recorded) ||
                   (bound && !recorded);
        });
        if (copies.empty() || ownCopy || unknowable)
            continue;
        reported.insert(folder);
        found.push_back({"sent again into a second folder",
                         "'" + sent->second + "' into " + folder + " while " + copies.front() + " holds it",
                         folderOf(copies.front())});
    }
}

void checkMasterWrites(const PhaseRecord& phase, std::vector<Violation>& found) {
    const std::string master = "/personal/playlists.jspf";
    if (!isFile(phase.before, master))
        return;
    for (const auto& request : phase.requests) {
        if (request.path != master)
            continue;
        // Read whole, or told absent: a body cut short or none at all is
        // no reading, even answered 200.
        if ((request.method == "GET" && request.status == 200 && !phase.faulted.count(request.index)) ||
            (request.method == "PROPFIND" && request.depth == 0 && request.status == 404))
            return;
        if (request.method == "PUT") {
            found.push_back({"wrote over an unread master", "PUT " + master + " " + std::to_string(request.status)});
            return;
        }
    }
}

}  // namespace librarycheck
