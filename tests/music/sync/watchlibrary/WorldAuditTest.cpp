/*
 * Hand-written request logs and file trees are put through three of the world audit's checks, and
 * the first violation found is compared with the one each row names. A row begins with equal
 * before and after trees, and its change fills in the requests and edits the after tree. No watch
 * runs here, so nothing ties the log to the tree: a row that logs a carried-out delete must also
 * erase the path itself. A second test builds a tree around each odd body and asks the library
 * view whether it reads a playlist there.
 */
#include "tests/music/sync/watchlibrary/WorldAudit.h"
#include "tests/peers/InMemoryWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using librarycheck::PhaseRecord;
using librarycheck::Tree;
using librarycheck::Violation;

const std::string kWorldFile = "/personal/f1/playlist.jspf";
// Rows drop a track by searching for its exact text, so the spacing and order inside the track
// list must stay in step with the strings they look for.
const std::string kWorldPlaylist = R"({"playlist": {"title": "One", "identity": {"sourcedevice": "othercomputer",
    "sourceplaylistId": "id-1", "sourceplaylistlocation": "database"},
    "track": [{"location": ["k10.sbc"]}, {"location": ["k11.sbc"]}]}})";

// Carried out follows from the status alone: 204 gives true, 403 false. Status 0, a lost link,
// also counts as below 300 and gives true, so a row that wants the delete lost before it took
// effect must reset the flag.
testpeers::InMemoryWatch::LoggedRequest refusedOrDone(const std::string& path, int status) {
    testpeers::InMemoryWatch::LoggedRequest logged;
    logged.method = "DELETE";
    logged.path = path;
    logged.status = status;
    logged.carriedOut = status < 300;
    return logged;
}

// The folder's listing, answered but without its first track.
testpeers::InMemoryWatch::LoggedRequest listingLeavingOutTrack() {
    testpeers::InMemoryWatch::LoggedRequest listing;
    listing.method = "PROPFIND";
    listing.path = "/personal/f1";
    listing.status = 207;
    listing.leftOut = "/personal/f1/k10.sbc";
    return listing;
}

// The promises a world threatens, each broken by one change of a small
// library and kept by its neighbour: another computer's playlist of two
// tracks, and a folder whose playlist file no version reads.
TEST(WorldAuditTest, EachPromiseTellsItsBreakFromTheChangeBesideIt) {
    const Tree placed = {
        {"/personal/f1", "<folder>"},
        {kWorldFile, kWorldPlaylist},
        {"/personal/f1/k10.sbc", "audio 10"},
        {"/personal/f1/k11.sbc", "audio 11"},
        {"/personal/elsewhere", "<folder>"},
        {"/personal/elsewhere/playlist.jspf", "{\"playlist\": 7}"},
        {"/personal/elsewhere/kx1.sbc", "audio x"},
    };
    struct Row {
        const char* name;
        std::function<void(PhaseRecord& phase)> change;
        const char* found;  // empty: none
    };
    const Row rows[] = {
        {"a refused track delete, then the playlist file's",
         [](PhaseRecord& phase) {
             // The refusal names the track before the playlist file goes, so none of the excuses
             // applies, and both tracks are still in the folder afterwards.
             phase.requests = {refusedOrDone("/personal/f1/k10.sbc", 403), refusedOrDone(kWorldFile, 204)};
             phase.after.erase(kWorldFile);
         },
         "half folder"},
        {"a lost track delete sent again and carried out, then the playlist file's",
         [](PhaseRecord& phase) {
             auto lost = refusedOrDone("/personal/f1/k10.sbc", 0);
             // Now the first delete counts as refused. What clears the row is the track's absence
             // from the after tree: a refused path that is gone by the end is not held against its
             // folder, even though k11.sbc remains.
             lost.carriedOut = false;
             phase.requests = {lost, refusedOrDone("/personal/f1/k10.sbc", 204), refusedOrDone(kWorldFile, 204)};
             phase.after.erase("/personal/f1/k10.sbc");
             phase.after.erase(kWorldFile);
         },
         ""},
        {"a track a listing left out, refused after the playlist file went",
         [](PhaseRecord& phase) {
             const auto listing = listingLeavingOutTrack();
             // Order decides this row: no request names the track until the playlist file is gone,
             // so the listing was all the library had to go on.
             phase.requests = {listing, refusedOrDone(kWorldFile, 204), refusedOrDone("/personal/f1/k10.sbc", 403)};
             phase.after.erase(kWorldFile);
         },
         ""},
        {"a track refused, then left out by the listing after, the playlist file gone",
         [](PhaseRecord& phase) {
             const auto listing = listingLeavingOutTrack();
             // The same three kinds of request as in the row before, but the refusal comes first.
             // The library had already been told the track exists, and one listing without it is
             // not enough to excuse the playlist file's delete.
             phase.requests = {refusedOrDone("/personal/f1/k10.sbc", 403), listing, refusedOrDone(kWorldFile, 204)};
             phase.after.erase(kWorldFile);
         },
         "half folder"},
        {"the folder gone whole, made again, its playlist file refused and its track's delete too",
         [](PhaseRecord& phase) {
             auto sent = refusedOrDone("/personal/f1/k10.sbc", 201);
             sent.method = "PUT";
             // The upload has to come after both deletes, since each of them resets what the audit
             // remembers of a file sent later.
             phase.requests = {refusedOrDone(kWorldFile, 204), refusedOrDone("/personal/f1", 204), sent,
                               refusedOrDone("/personal/f1/k10.sbc", 403)};
             phase.after.erase(kWorldFile);
             phase.after.erase("/personal/f1/k11.sbc");
         },
         ""},
        {"a track refused, then left out by the listing after and its own request answering 404",
         [](PhaseRecord& phase) {
             const auto listing = listingLeavingOutTrack();
             auto asked = listing;
             asked.path = "/personal/f1/k10.sbc";
             asked.status = 404;
             asked.leftOut.clear();
             // Refused again once the playlist file went.
             phase.requests = {refusedOrDone("/personal/f1/k10.sbc", 403), listing, asked,
                               refusedOrDone(kWorldFile, 204), refusedOrDone("/personal/f1/k10.sbc", 403)};
             phase.after.erase(kWorldFile);
         },
         ""},
        {"a refused track delete, the playlist file kept",
         [](PhaseRecord& phase) { phase.requests = {refusedOrDone("/personal/f1/k10.sbc", 403)}; }, ""},
        {"the whole folder deleted",
         [](PhaseRecord& phase) {
             phase.requests = {refusedOrDone("/personal/f1", 204)};
             for (const char* path : {"/personal/f1", "/personal/f1/k10.sbc", "/personal/f1/k11.sbc"})
                 phase.after.erase(path);
             phase.after.erase(kWorldFile);
         },
         ""},
        {"the unreadable folder's audio deleted",
         [](PhaseRecord& phase) { phase.after.erase("/personal/elsewhere/kx1.sbc"); }, "deleted what it could not read"},
        {"another computer's playlist written with one track",
         [](PhaseRecord& phase) {
             std::string shorter = kWorldPlaylist;
             // The searched text is 27 characters long, separator included, so the JSON stays well
             // formed. The track's file stays in the after tree, which makes its missing entry a
             // loss.
             shorter.erase(shorter.find(", {\"location\": [\"k11.sbc\"]}"), 27);
             phase.after[kWorldFile] = shorter;
         },
         "overwritten with less"},
        {"another computer's playlist written as it was", [](PhaseRecord&) {}, ""},
        {"a removal stopped at a kept track, the playlist written without the one it took",
         [](PhaseRecord& phase) {
             // One delete carried out and one refused in the same folder make a stopped removal,
             // which excuses the missing entry for k10.sbc, the track it took.
             phase.requests = {refusedOrDone("/personal/f1/k10.sbc", 204), refusedOrDone("/personal/f1/k11.sbc", 403)};
             std::string shorter = kWorldPlaylist;
             // The first track is cut with the comma after it, the last one with the comma before
             // it; both cuts are 27 characters.
             shorter.erase(shorter.find("{\"location\": [\"k10.sbc\"]}, "), 27);
             phase.after[kWorldFile] = shorter;
             phase.after.erase("/personal/f1/k10.sbc");
         },
         ""},
        {"a removal stopped at a kept track, the playlist written without that one",
         [](PhaseRecord& phase) {
             phase.requests = {refusedOrDone("/personal/f1/k10.sbc", 204), refusedOrDone("/personal/f1/k11.sbc", 403)};
             std::string shorter = kWorldPlaylist;
             // Here the list drops k11.sbc, whose delete was refused, and keeps k10.sbc, which is
             // gone. The excuse covers only tracks a carried-out delete took, so the kept one
             // counts as lost.
             shorter.erase(shorter.find(", {\"location\": [\"k11.sbc\"]}"), 27);
             phase.after[kWorldFile] = shorter;
             phase.after.erase("/personal/f1/k10.sbc");
         },
         "overwritten with less"},
    };
    for (const Row& row : rows) {
        PhaseRecord phase;
        phase.before = placed;
        phase.after = placed;
        row.change(phase);
        std::vector<Violation> found;
        librarycheck::checkNoHalfFolder(phase, found);
        librarycheck::checkUnreadableKept(phase, found);
        // The rows count on this library neither choosing nor unticking id-1: an unticked copy
        // would be skipped, and a chosen one held only to the user's own tracks, while here both
        // tracks must stay listed.
        librarycheck::checkNothingShrunk(librarycheck::LibraryCase(), phase, found);
        // Only the first violation is compared, so the order of the three calls matters if a row
        // ever breaks more than one promise.
        EXPECT_EQ(found.empty() ? std::string() : found.front().invariant, row.found) << row.name;
        // An empty expected name starts with the terminating zero and allows no violation; a named
        // one allows up to three.
        EXPECT_LE(found.size(), row.found[0] ? 3u : 0u) << row.name;
    }
}

// No version reads a body of the first forms as a playlist document; the
// others stay documents, reshaped at one key.
TEST(WorldAuditTest, TheOddBodiesAreNoPlaylistDocumentUntilReshaped) {
    for (int form = 0; form < librarycheck::kOddForms; ++form) {
        const Tree tree = {{kWorldFile, librarycheck::oddBody(form, kWorldPlaylist)}};
        const bool read = librarycheck::LibraryView::of(tree).playlists.count(kWorldFile) != 0;
        // Forms below kUnreadableForms must yield no playlist, and those from it up to kOddForms
        // must still yield one under the same path.
        EXPECT_EQ(read, form >= librarycheck::kUnreadableForms) << "form " << form;
    }
}

}  // namespace
