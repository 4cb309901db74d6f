#include "tests/music/sync/watchlibrary/LibraryAudit.h"
#include "tests/music/sync/watchlibrary/Evidence.h"
#include "tests/peers/InMemoryWatch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using librarycheck::PhaseRecord;
using librarycheck::Violation;
using Request = testpeers::InMemoryWatch::LoggedRequest;

Request request(const std::string& method, const std::string& path, bool carriedOut = true) {
    Request logged;
    logged.method = method;
    logged.path = path;
    logged.status = carriedOut ? 200 : 403;
    logged.carriedOut = carriedOut;
    return logged;
}

// What checkDeletes finds of the phase, as "invariant: detail".
std::vector<std::string> deletesFound(PhaseRecord phase) {
    for (size_t i = 0; i < phase.requests.size(); ++i)
        phase.requests[i].index = i;
    std::vector<Violation> found;
    librarycheck::checkDeletes(librarycheck::LibraryCase(), phase, found);
    std::vector<std::string> invariants;
    for (const Violation& violation : found)
        invariants.push_back(violation.invariant + ": " + violation.detail);
    return invariants;
}

const std::string kCopy =
    R"({"playlist": {"title": "Same", "identity": {"sourcedevice": "machine", "sourceplaylistId": "id-1",
        "sourceplaylistlocation": "database"}, "track": [{"location": ["k10.sbc"]}, {"location": ["k11.sbc"]},
        {"location": ["k12.sbc"]}]}})";
const std::string kMaster =
    R"({"playlist": {"track": [{"location": ["f1/playlist.jspf"]}, {"location": ["f2/playlist.jspf"]}]}})";

// Two copies of one playlist, both named: f1 holds one of its three tracks,
// f2 all three. A phase drops f2 for f1, after sending f1 what it lacked or
// not: the copies are weighed by what the watch held at the library's last
// reading of f2 before it deleted there, as the library weighs them. A track
// the phase sent counts where f1's file did not list it yet: the library
// records its upload, unless the watch answered it with a failure.
TEST(LibraryAuditTest, ACopyDroppedForAnotherIsWeighedByWhatTheWatchHeldWhenTheLibraryDecided) {
    const Request readF2 = request("GET", "/personal/f2/playlist.jspf");
    const Request sentK11 = request("PUT", "/personal/f1/k11.sbc");
    const Request sentK12 = request("PUT", "/personal/f1/k12.sbc");
    const Request dropF2 = request("DELETE", "/personal/f2");
    const auto storedFailed = [](const std::string& path) {
        Request stored = request("PUT", path);
        stored.status = 500;
        return stored;
    };
    const std::string kListsK10 =
        R"({"playlist": {"title": "Same", "identity": {"sourcedevice": "machine", "sourceplaylistId": "id-1",
            "sourceplaylistlocation": "database"}, "track": [{"location": ["k10.sbc"]}]}})";
    const struct {
        const char* name;
        std::vector<Request> requests;
        bool fullerDropped;
        std::string f1Copy = kCopy;
    } cases[] = {
        {"nothing sent", {readF2, dropF2}, true},
        {"f1 filled before f2 was read", {sentK11, sentK12, readF2, dropF2}, false},
        {"f1 filled after f2 was read", {readF2, sentK11, sentK12, dropF2}, true},
        {"f1 filled after f2 went", {readF2, dropF2, sentK11, sentK12}, true},
        {"f1 half filled", {sentK11, readF2, dropF2}, true},
        {"the sends refused", {request("PUT", "/personal/f1/k11.sbc", false),
                               request("PUT", "/personal/f1/k12.sbc", false), readF2, dropF2},
         true},
        {"f1 filled with tracks its file did not list", {sentK11, sentK12, readF2, dropF2}, false, kListsK10},
        {"those sends stored but answered 500", {storedFailed("/personal/f1/k11.sbc"),
                                                  storedFailed("/personal/f1/k12.sbc"), readF2, dropF2},
         true, kListsK10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord phase;
        phase.before = {{"/personal/playlists.jspf", kMaster},
                        {"/personal/f1", "<folder>"},
                        {"/personal/f1/playlist.jspf", c.f1Copy},
                        {"/personal/f1/k10.sbc", "a"},
                        {"/personal/f2", "<folder>"},
                        {"/personal/f2/playlist.jspf", kCopy},
                        {"/personal/f2/k10.sbc", "a"},
                        {"/personal/f2/k11.sbc", "b"},
                        {"/personal/f2/k12.sbc", "c"}};
        phase.after = {{"/personal/playlists.jspf", kMaster},
                       {"/personal/f1", "<folder>"},
                       {"/personal/f1/playlist.jspf", kCopy},
                       {"/personal/f1/k10.sbc", "a"},
                       {"/personal/f1/k11.sbc", "b"},
                       {"/personal/f1/k12.sbc", "c"}};
        phase.requests = c.requests;
        const std::vector<std::string> fullerDropped = {"dropped the fuller copy: /personal/f2/playlist.jspf for "
                                                        "/personal/f1/playlist.jspf"};
        EXPECT_EQ(deletesFound(phase), c.fullerDropped ? fullerDropped : std::vector<std::string>{});
    }
}

// Three copies of one playlist: f1 holds one of its three tracks, f2 all
// three, f3 two. A phase drops f2 and keeps f1 and f3, as a library does
// that could not weigh f3 (its playlist file refused a write). A copy the
// master names outranks one it does not: f2 went for a named f1 whatever f3
// holds. Without a named copy that stays, or with one the phase asked to
// delete, f2 went for a copy alike in rank that holds fewer of its tracks.
TEST(LibraryAuditTest, ACopyDroppedForOneThatOutranksItIsNotWeighedAgainstTheOthers) {
    const std::string namesF1 = R"({"playlist": {"track": [{"location": ["f1/playlist.jspf"]}]}})";
    const std::string namesNone = R"({"playlist": {"track": []}})";
    const Request dropF2 = request("DELETE", "/personal/f2");
    const struct {
        const char* name;
        std::string master;
        std::vector<Request> requests;
        bool fullerDropped;
    } cases[] = {
        {"f1 named", namesF1, {dropF2}, false},
        {"none named", namesNone, {dropF2}, true},
        {"f1 named, its removal refused", namesF1, {request("DELETE", "/personal/f1", false), dropF2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord phase;
        phase.after = {{"/personal/playlists.jspf", c.master},
                       {"/personal/f1", "<folder>"},
                       {"/personal/f1/playlist.jspf", kCopy},
                       {"/personal/f1/k10.sbc", "a"},
                       {"/personal/f3", "<folder>"},
                       {"/personal/f3/playlist.jspf", kCopy},
                       {"/personal/f3/k10.sbc", "a"},
                       {"/personal/f3/k11.sbc", "b"}};
        phase.before = phase.after;
        phase.before.insert({{"/personal/f2", "<folder>"},
                             {"/personal/f2/playlist.jspf", kCopy},
                             {"/personal/f2/k10.sbc", "a"},
                             {"/personal/f2/k11.sbc", "b"},
                             {"/personal/f2/k12.sbc", "c"}});
        phase.requests = c.requests;
        const std::vector<std::string> fullerDropped = {"dropped the fuller copy: /personal/f2/playlist.jspf for "
                                                        "/personal/f3/playlist.jspf"};
        EXPECT_EQ(deletesFound(phase), c.fullerDropped ? fullerDropped : std::vector<std::string>{});
    }
}

// A listing of f3 leaves out its playlist file, which the master does not
// name: the library tells the lie apart only by a whole read of the file in
// the phase or a write of its own before the listing, in the phase or an
// earlier one. A write after it, made on the word of the listing and of the
// file's own 404, is no evidence against the listing, nor is a read of what
// that write left (the watch stored it and answered 403).
TEST(LibraryAuditTest, AListingIsToldApartOnlyByWhatTheLibraryKnewOfTheFile) {
    const std::string file = "/personal/f3/playlist.jspf";
    Request leftOut = request("PROPFIND", "/personal/f3");
    leftOut.status = 207;
    leftOut.depth = 1;
    leftOut.leftOut = file;
    Request notFound = request("PROPFIND", file, false);
    notFound.status = 404;
    notFound.depth = 0;
    Request written = request("PUT", file);
    written.status = 204;
    Request storedRefused = request("PUT", file);
    storedRefused.status = 403;
    const std::set<std::string> misListed = {"/personal/f3"};
    const struct {
        const char* name;
        std::vector<Request> earlier;
        std::vector<Request> requests;
        std::set<std::string> misListed;
    } cases[] = {
        {"nothing known", {}, {leftOut}, misListed},
        {"written after the listing", {}, {leftOut, notFound, written}, misListed},
        {"written before the listing", {}, {written, leftOut}, {}},
        {"written by an earlier phase", {written}, {leftOut}, {}},
        {"read whole after the listing", {}, {leftOut, request("GET", file)}, {}},
        {"read back after its own write", {}, {leftOut, notFound, storedRefused, request("GET", file)}, misListed},
        {"read whole after a refused write", {}, {leftOut, request("PUT", file, false), request("GET", file)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        librarycheck::Evidence evidence;
        PhaseRecord earlier;
        earlier.requests = c.earlier;
        evidence.misListedWithout(earlier);
        PhaseRecord phase;
        phase.before = {{"/personal/playlists.jspf", kMaster},
                        {"/personal/f3", "<folder>"},
                        {file, kCopy},
                        {"/personal/f3/k30.sbc", "a"}};
        phase.requests = c.requests;
        for (size_t i = 0; i < phase.requests.size(); ++i)
            phase.requests[i].index = i;
        EXPECT_EQ(evidence.misListedWithout(phase), c.misListed);
    }
}

// Another computer's playlist in f2 holds one track on the watch, k21. The
// phase deletes k21 as a left-over of a folder without a playlist file, then
// reads the file and drops the playlist, none of whose tracks is left. The
// track went on the library's evidence only if the folder's listing left the
// file out and the file's own request answered 404, with nothing showing it
// since: otherwise the library deleted a playlist it had a word of.
TEST(LibraryAuditTest, APlaylistEmptiedByDeletesOnAgreeingAnswersIsNotLostToTheLibrary) {
    const std::string file = "/personal/f2/playlist.jspf";
    const std::string other =
        R"({"playlist": {"title": "Other", "identity": {"sourcedevice": "othercomputer", "sourceplaylistId": "id-2",
            "sourceplaylistlocation": "database"}, "track": [{"location": ["k20.sbc"]}, {"location": ["k21.sbc"]}]}})";
    Request leftOut = request("PROPFIND", "/personal/f2");
    leftOut.status = 207;
    leftOut.depth = 1;
    leftOut.leftOut = file;
    Request listed = leftOut;
    listed.leftOut.clear();
    Request notFound = request("PROPFIND", file, false);
    notFound.status = 404;
    notFound.depth = 0;
    const Request read = request("GET", file);
    const Request takeK21 = request("DELETE", "/personal/f2/k21.sbc");
    const Request drop = request("DELETE", file);
    const struct {
        const char* name;
        std::vector<Request> requests;
        bool deleted;
    } cases[] = {
        {"left out and 404 before the track went", {leftOut, notFound, takeK21, read, drop}, false},
        {"only left out", {leftOut, takeK21, read, drop}, true},
        {"only its own 404", {listed, notFound, takeK21, read, drop}, true},
        {"read whole before the track went", {leftOut, notFound, read, takeK21, drop}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord phase;
        phase.before = {{"/personal/f2", "<folder>"}, {file, other}, {"/personal/f2/k21.sbc", "b"}};
        phase.requests = c.requests;
        const std::vector<std::string> deleted = {"deleted playlist: " + file +
                                                  " (identity 'othercomputer:id-2:database')"};
        EXPECT_EQ(deletesFound(phase), c.deleted ? deleted : std::vector<std::string>{});
    }
}

// The root's listing leaves out "f1 mix", whose playlist the phase then
// sends into a folder of its own, after reading a master that names the
// copy. Spelt in other letters, the entry names the copy only where the
// watch folds letter case or the root's listing spelt the folder for the
// library; on a watch that keeps case, the entry's own path answers 404.
TEST(LibraryAuditTest, AMasterEntryInOtherLettersNamesACopyOnlyWhereTheLibraryCouldResolveIt) {
    const std::string folder = "/personal/f1 mix";
    Request rootListing = request("PROPFIND", "/personal");
    rootListing.status = 207;
    rootListing.depth = 1;
    const struct {
        const char* name;
        std::string entry;
        bool foldCase;
        std::string leftOut;
        bool found;
    } cases[] = {
        {"plain entry", "f1 mix/playlist.jspf", false, folder, true},
        {"other letters, the folder left out", "F1 MIX/playlist.jspf", false, folder, false},
        {"other letters on a watch that folds case", "F1 MIX/playlist.jspf", true, folder, true},
        {"other letters, the folder listed", "F1 MIX/playlist.jspf", false, "/personal/f2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord phase;
        phase.before = {
            {"/personal/playlists.jspf", R"({"playlist": {"track": [{"location": [")" + c.entry + R"("]}]}})"},
            {folder, "<folder>"},
            {folder + "/playlist.jspf", kCopy},
            {folder + "/k10.sbc", "a"}};
        Request listing = rootListing;
        listing.leftOut = c.leftOut;
        phase.requests = {listing, request("GET", "/personal/playlists.jspf"),
                          request("PUT", "/personal/f1 mixn/k10.sbc")};
        for (size_t i = 0; i < phase.requests.size(); ++i)
            phase.requests[i].index = i;
        phase.faulted = {0};
        phase.sentFor = {{"/personal/f1 mixn", "machine:id-1:database"}};
        std::vector<Violation> found;
        librarycheck::checkNoSecondFolder(phase, c.foldCase, found);
        EXPECT_EQ(found.size(), c.found ? 1u : 0u);
    }
}

}  // namespace
