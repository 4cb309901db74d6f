#include "tests/music/sync/watchlibrary/RandomLibrary.h"

#include "tests/music/sync/watchlibrary/PlaylistJson.h"

#include <json/value.h>

#include <algorithm>
#include <utility>

namespace librarycheck {

namespace {

using Answer = testpeers::InMemoryWatch::Answer;

}  // namespace

RandomFaults::RandomFaults(Choices& choices, int rate, const std::string& lockedFile, bool oddBodies)
    : choices_(choices), added_(choices.aside("faults")), stored_(choices.aside("stored copies")), rate_(rate), lockedFile_(lockedFile), oddBodies_(oddBodies) {}

void RandomFaults::startPhase(const std::string& phase) {
    answered_.push_back("-- " + phase);
    misListed_.clear();
    ghostBytes_ = 0;
}

namespace {

std::string caseFolded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

bool hasEnding(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An older copy of a library document, as a watch rewriting it may still
// serve: one track fewer, so shorter than the listing says, and a document
// that reads all the same. A body that holds no track is cut in half.
std::string olderCopy(const std::string& bytes) {
    Json::Value document;
    if (!parsedPlaylist(bytes, document))
        return bytes.substr(0, bytes.size() / 2);
    Json::Value& tracks = document["playlist"]["track"];
    if (tracks.isArray() && !tracks.empty()) {
        Json::Value removed;
        tracks.removeIndex(tracks.size() - 1, &removed);
        const std::string older = compactJson(document);
        if (older.size() < bytes.size())
            return older;
    }
    return bytes.substr(0, bytes.size() / 2);
}

// A copy of a library document that is neither the one written nor one the
// watch held before: its first track left out, or every track, as a watch
// that failed midway through storing the document may keep it.
std::string thirdCopy(const std::string& bytes, bool everyTrack) {
    Json::Value document;
    if (!parsedPlaylist(bytes, document))
        return bytes;
    Json::Value& tracks = document["playlist"]["track"];
    if (!tracks.isArray() || tracks.empty())
        return bytes;
    Json::Value removed;
    if (everyTrack)
        tracks = Json::Value(Json::arrayValue);
    else
        tracks.removeIndex(0, &removed);
    return compactJson(document);
}

}  // namespace

std::optional<Answer> RandomFaults::answer(const testpeers::InMemoryWatch::Request& request) {
    if (request.method == "PUT" && !lockedFile_.empty() && caseFolded(request.path) == caseFolded(lockedFile_))
        return noted(request, "403 locked", Answer::withStatus(403));
    return drawn(request);
}

std::optional<Answer> RandomFaults::drawn(const testpeers::InMemoryWatch::Request& request) {
    if (rate_ == 0 || !choices_.chance(rate_, 16))
        return std::nullopt;
    const std::string& method = request.method;
    // A third of the faults of a library document's reading serve it in
    // another shape: its kind is drawn aside, so that the other faults of
    // the case stay as they were drawn.
    if (oddBodies_ && method == "GET" && hasEnding(request.path, ".jspf") && added_.chance(1, 3)) {
        const int form = added_.below(kOddForms);
        const auto answer =
            noted(request, form < kUnreadableForms ? "unreadable body" : "reshaped body",
                  Answer::changedBody([form](const std::string& bytes) { return oddBody(form, bytes); }));
        // A document reshaped at one key may be what another version wrote:
        // the audits weigh it as read, and what the program made of it.
        if (form >= kUnreadableForms)
            faulted_.erase(request.index);
        return answer;
    }
    // A fourth of the faults of a library document's write store what was
    // not sent, and answer a failure.
    if (method == "PUT" && hasEnding(request.path, ".jspf") && stored_.chance(1, 4)) {
        Answer answer = Answer::withStatus(500, true);
        const bool everyTrack = stored_.chance(1, 2);
        answer.kept = [everyTrack](const std::string& body) { return thirdCopy(body, everyTrack); };
        return noted(request, "500 after storing a third copy", answer);
    }
    const bool write = method == "PUT" || method == "DELETE" || method == "MKCOL";
    std::vector<std::pair<std::string, Answer>> kinds = {
        {"403", Answer::withStatus(403)}, {"404", Answer::withStatus(404)}, {"409", Answer::withStatus(409)},
        {"500", Answer::withStatus(500)}, {"507", Answer::withStatus(507)}, {"lost", Answer::lost()},
    };
    if (write) {
        kinds.push_back({"lost after the write", Answer::lost(true)});
        kinds.push_back({"500 after the write", Answer::withStatus(500, true)});
        kinds.push_back({"403 after the write", Answer::withStatus(403, true)});
    } else if (method == "GET") {
        kinds.push_back({"truncated", Answer::truncatedBody()});
        kinds.push_back({"empty 200", Answer::withStatus(200)});
    } else if (method == "PROPFIND") {
        kinds.push_back({"ghost file", Answer::listingWithGhost("ghost.sbc")});
        kinds.push_back({"ghost folder", Answer::listingWithGhost("ghost", true)});
        kinds.push_back({"a child left out", Answer::listingWithout()});
        kinds.push_back({"the playlist file left out", Answer::listingWithout("playlist.jspf")});
    }
    const auto& picked = kinds[size_t(choices_.below(int(kinds.size())))];
    // Half the cuts of a library document serve an older copy instead: a
    // document that reads, shorter than its listing.
    if (picked.first == "truncated" && hasEnding(request.path, ".jspf") && added_.chance(1, 2))
        return noted(request, "older copy", Answer::changedBody(olderCopy));
    return noted(request, picked.first, picked.second);
}

std::optional<Answer> RandomFaults::noted(const testpeers::InMemoryWatch::Request& request, const std::string& kind,
                                          const Answer& answer) {
    const std::string& method = request.method;
    answered_.push_back(method + " " + request.path + " (attempt " + std::to_string(request.attempt) + "): " + kind);
    kinds_.insert(kind + " " + method);
    faulted_.insert(request.index);
    if (method == "PROPFIND" && request.path == "/personal" &&
        (answer.kind == Answer::Kind::Status || answer.kind == Answer::Kind::NoAnswer))
        kinds_.insert("root listing failed");
    const bool playlistFile = hasEnding(request.path, "/playlist.jspf") && request.path != "/personal/playlist.jspf";
    if (method == "GET" && playlistFile &&
        (answer.kind == Answer::Kind::Status || answer.kind == Answer::Kind::NoAnswer))
        kinds_.insert("playlist file not served");
    if (method == "GET" && request.path == "/personal/playlists.jspf" && kind == "empty 200")
        kinds_.insert("empty master");
    if (answer.kind == Answer::Kind::ListingWithout)
        misListed_.insert(request.path);
    if (answer.kind == Answer::Kind::ListingWithGhost && !answer.childIsFolder) {
        ghostBytes_ += testpeers::InMemoryWatch::kGhostFileBytes;
        ghostBytesOfTheCase_ += testpeers::InMemoryWatch::kGhostFileBytes;
    }
    return answer;
}

}  // namespace librarycheck
