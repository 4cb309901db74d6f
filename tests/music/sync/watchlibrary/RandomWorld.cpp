// The world of a case beyond its library: what lasts across runs, what no
// version reads, and what happens to the program's own files between runs.
#include "tests/music/sync/watchlibrary/LibraryAudit.h"
#include "tests/music/sync/watchlibrary/PlaylistJson.h"
#include "tests/music/sync/watchlibrary/RandomLibrary.h"

#include "music/sync/watchlibrary/WatchLayout.h"


#include <json/value.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace librarycheck {

const std::string kElsewhere = "/personal/elsewhere";

namespace {

using Answer = testpeers::InMemoryWatch::Answer;
using Damage = World::Damage;

// The document with one key changed: a value of the wrong type, a key
// added at each level, or each entry's location given as text. A body
// that is no document is served unchanged.
std::string reshaped(int form, const std::string& document) {
    Json::Value value;
    if (!parsedPlaylist(document, value))
        return document;
    Json::Value& playlist = value["playlist"];
    switch (form) {
    case 0:
        playlist["identity"] = 42;
        break;
    case 1:
        value["generator"] = "another program";
        playlist["annotation"] = Json::Value(Json::objectValue);
        playlist["annotation"]["deep"] = Json::Value(Json::arrayValue);
        break;
    case 2:
        playlist["title"] = 7;
        break;
    default:
        for (Json::Value& track : playlist["track"]) {
            if (track.isObject() && track["location"].isArray() && !track["location"].empty())
                track["location"] = track["location"][0];
        }
        break;
    }
    return compactJson(value);
}

// The playlist the document holds, without a track, padded to the
// document's length: a body as long as the listing says reads as whole.
std::string emptied(const std::string& document) {
    Json::Value value;
    if (!parsedPlaylist(document, value))
        return document;
    value["playlist"]["track"] = Json::Value(Json::arrayValue);
    std::string body = compactJson(value);
    if (body.size() < document.size())
        body.resize(document.size(), ' ');
    return body;
}

// A body for a report: its first bytes, others than printable as '?'.
std::string printable(const std::string& body) {
    std::string text = body.substr(0, 48);
    for (char& c : text)
        c = c >= ' ' && c <= '~' ? c : '?';
    return text;
}

}  // namespace

std::string oddBody(int form, const std::string& document) {
    switch (form) {
    case 0:
        return "{\"playlist\": 7}";
    case 1:
        return "{\"playlist\": \"Zeta\"}";
    case 2:
        return "{\"playlist\": [{\"title\": \"Zeta\"}]}";
    case 3:
        return "{\"playlist\": {\"title\": \"Zeta\", \"track\": {\"location\": [\"kx1.sbc\"]}}}";
    case 4:
        return "[]";
    case 5:
        return "7";
    case 6:
        return "null";
    case 7:
        return "{\"playlists\": {\"track\": []}}";
    case 8: {
        // Deeper than any playlist, within what a reader takes.
        std::string deep = "{\"playlist\": {\"track\": ";
        deep += std::string(200, '[') + std::string(200, ']') + "}}";
        return deep;
    }
    case 9:
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\"><trackList>"
               "<track><location>kx1.sbc</location></track></trackList></playlist>\n";
    case 10:
        return "#EXTM3U\n#EXTINF:60,Artist - Song\nkx1.sbc\n";
    case 11:
        return std::string("\x00\xff\xfe\x7f{\"playlist\"", 15);
    default:
        return reshaped(form - kUnreadableForms, document);
    }
}

void makeWorld(Choices choices, LibraryCase& library) {
    World& world = library.world;
    world.oddBodies = choices.chance(1, 4);
    if (choices.chance(1, 4))
        world.unreadableBody = oddBody(choices.below(kUnreadableForms), std::string());
    static const Damage kDamages[] = {Damage::Lost, Damage::Emptied, Damage::Cut, Damage::Garbled};
    if (choices.chance(1, 4))
        world.notes = kDamages[choices.below(4)];
    if (choices.chance(1, 5))
        world.record = kDamages[choices.below(4)];
    if (world.notes != Damage::None || world.record != Damage::None)
        world.damagedBefore = library.faultyRuns > 1 && choices.chance(1, 2) ? 2 : 3;
    // The files of the unticked copies on the watch, whose delete the
    // watch may refuse; the folders it may refuse to list.
    std::vector<std::string> unticked;
    std::vector<std::string> folders;
    for (const PlaylistSpec& spec : library.playlists) {
        if (!spec.onWatch)
            continue;
        folders.push_back(spec.folder);
        for (const std::string& key : spec.listed) {
            if (library.unticked.count(spec.identity.text) && !spec.missingAudio.count(key))
                unticked.push_back(audioPath(spec.folder, key));
        }
    }
    switch (choices.below(6)) {
    case 0:
    case 1:
        if (unticked.empty())
            break;
        world.lasting = World::Lasting::RefusedDelete;
        world.path = unticked[size_t(choices.below(int(unticked.size())))];
        world.forGood = choices.chance(1, 2);
        break;
    case 2:
    case 3:
        world.lasting = choices.chance(1, 2) ? World::Lasting::RefusedListing : World::Lasting::MissingListing;
        // A folder of no playlist of the user's may stay unread for good;
        // one of the library's own ends with the faulty runs.
        if (!world.unreadableBody.empty() && choices.chance(2, 3)) {
            world.path = kElsewhere;
            world.forGood = choices.chance(1, 2);
        } else {
            world.path = folders[size_t(choices.below(int(folders.size())))];
        }
        break;
    case 4:
        // The root and the master answer 404 to the connection after the
        // notes were lost or emptied: answers that agree with no library.
        // The healthy run after it finds the world as it is.
        if (choices.chance(1, 2))
            break;
        world.lasting = World::Lasting::RootAndMaster404;
        world.notes = choices.chance(1, 2) ? Damage::Lost : Damage::Emptied;
        library.faultyRuns = 2;
        world.damagedBefore = 2;
        break;
    default:
        break;
    }
    // A watch misread whole, every folder read: a folder left unread may
    // hold a playlist that stays, and the reading then takes every playlist
    // it misread as empty.
    const bool everyFolderRead = library.faultRate == 0 && world.unreadableBody.empty() &&
                                 (world.lasting == World::Lasting::None || world.lasting == World::Lasting::RefusedDelete);
    if (everyFolderRead && choices.chance(1, 2))
        world.emptiedIn = library.faultyRuns > 1 && choices.chance(1, 2) ? 2 : 1;
}

void placeWorld(const LibraryCase& library, testpeers::InMemoryWatch& watch) {
    const World& world = library.world;
    if (world.unreadableBody.empty())
        return;
    watch.addFolder(kElsewhere);
    watch.addFile(kElsewhere + "/playlist.jspf", world.unreadableBody);
    // A folder never listed has no length the program could know: its
    // audio would stand between the reservation and the watch.
    const bool listed = world.path != kElsewhere;
    if (listed)
        watch.addFile(kElsewhere + "/kx1.sbc", "audio of another program's");
}

void damageFile(const std::string& path, World::Damage damage) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        bytes = read.str();
    }
    switch (damage) {
    case Damage::None:
        return;
    case Damage::Lost:
        std::remove(path.c_str());
        return;
    case Damage::Emptied:
        bytes.clear();
        break;
    case Damage::Cut:
        bytes.resize(bytes.size() / 2);
        break;
    case Damage::Garbled:
        for (size_t at = bytes.size() / 3; at < bytes.size(); at += 7)
            bytes[at] = char(bytes[at] ^ 0x5a);
        break;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void LastingFault::startPhase(int phase) {
    const World& world = library_.world;
    if (world.lasting == World::Lasting::RootAndMaster404)
        active_ = phase == world.damagedBefore;
    else
        active_ = world.lasting != World::Lasting::None && (phase < 3 || world.forGood);
    emptying_ = world.emptiedIn != 0 && phase == world.emptiedIn;
}

bool LastingFault::concerns(const std::string& path, bool ancestors) const {
    const auto spelt = [this](const std::string& text) { return library_.foldCase ? lowered(text) : text; };
    const std::string asked = spelt(path);
    const std::string held = spelt(library_.world.path);
    if (asked == held)
        return true;
    // A folder holding the refused file cannot go either.
    return ancestors && asked.size() > kRoot.size() && held.compare(0, asked.size() + 1, asked + "/") == 0;
}

std::optional<Answer> LastingFault::answer(const testpeers::InMemoryWatch::Request& request) {
    // One reading is misread: the phase's first write ends it.
    if (request.method == "PUT" || request.method == "DELETE" || request.method == "MKCOL")
        emptying_ = false;
    if (emptying_ && request.method == "GET" && Music::WatchLayout::isPlaylistFile(request.path))
        return noted(request, Answer::changedBody(emptied), "served without a track");
    if (!active_)
        return std::nullopt;
    std::optional<Answer> answer;
    switch (library_.world.lasting) {
    case World::Lasting::RefusedDelete:
        if (request.method == "DELETE" && concerns(request.path, true))
            answer = Answer::withStatus(403);
        break;
    case World::Lasting::RefusedListing:
        if (request.method == "PROPFIND" && concerns(request.path, false))
            answer = Answer::withStatus(403);
        break;
    case World::Lasting::MissingListing:
        if (request.method == "PROPFIND" && concerns(request.path, false))
            answer = Answer::withStatus(404);
        break;
    case World::Lasting::RootAndMaster404:
        if ((request.method == "PROPFIND" && request.path == "/personal") ||
            (request.method == "GET" && request.path == "/personal/playlists.jspf"))
            answer = Answer::withStatus(404);
        break;
    case World::Lasting::None:
        break;
    }
    return answer ? noted(request, *answer, "lasting " + std::to_string(answer->status)) : answer;
}

std::optional<Answer> LastingFault::noted(const testpeers::InMemoryWatch::Request& request, const Answer& answer,
                                          const std::string& kind) {
    faulted_.insert(request.index);
    answered_.push_back(request.method + " " + request.path + ": " + kind);
    return answer;
}

std::string World::describe() const {
    static const char* const kLasting[] = {"none", "refused delete", "refused listing", "missing listing",
                                           "root and master 404"};
    static const char* const kDamage[] = {"none", "lost", "emptied", "cut", "garbled"};
    std::ostringstream out;
    out << "  lasting " << kLasting[int(lasting)] << (path.empty() ? "" : " at " + path)
        << (lasting == Lasting::None ? "" : forGood ? " for good" : " until the healthy run")
        << (unreadableBody.empty() ? "" : ", " + kElsewhere + " unreadable: " + printable(unreadableBody)) << (oddBodies ? ", odd bodies" : "")
        << ", notes " << kDamage[int(notes)] << ", record " << kDamage[int(record)];
    if (damagedBefore)
        out << " before the " << (damagedBefore == 2 ? "second run" : "healthy run");
    if (emptiedIn)
        out << ", every playlist file read empty in the " << (emptiedIn == 2 ? "second run" : "run");
    out << "\n";
    return out.str();
}

}  // namespace librarycheck
