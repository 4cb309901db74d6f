#include "tests/music/sync/watchlibrary/ReservationAudit.h"
#include "tests/peers/InMemoryWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using librarycheck::PhaseRecord;
using librarycheck::Violation;
using Request = testpeers::InMemoryWatch::LoggedRequest;

Request request(const std::string& method, const std::string& path, int status, bool carriedOut, int depth = -1,
                const std::string& leftOut = std::string()) {
    Request logged;
    logged.method = method;
    logged.path = path;
    logged.status = status;
    logged.carriedOut = carriedOut;
    logged.depth = depth;
    logged.leftOut = leftOut;
    return logged;
}

const std::string kFile = "/personal/f2/k10.sbc";
const std::string kFileBytes(16, 'a');
const std::string kOtherFileBytes(16, 'b');

// The upload of the folder's second file: the watch stores it and answers
// 403 (a lying watch), or answers 403 and stores nothing (an honest one).
Request storedRefused() { return request("PUT", kFile, 403, true); }
Request refused() { return request("PUT", kFile, 403, false); }
Request listing(const std::string& folder = "/personal/f2", const std::string& leftOut = std::string()) {
    return request("PROPFIND", folder, 207, true, 1, leftOut);
}

// The one violation a case expects, or none where it expects "".
void expectFound(const std::vector<Violation>& found, const std::string& expected) {
    if (expected.empty()) {
        EXPECT_TRUE(found.empty()) << found.front().invariant << ": " << found.front().detail;
        return;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().invariant, expected);
}

// What the check finds of a post of kOtherFileBytes' size at the end of the
// phase, which follows the earlier one and ends with the tree it began with.
std::vector<Violation> postedAfter(const PhaseRecord& earlier, PhaseRecord phase, bool exact) {
    phase.after = phase.before;
    phase.leftOutUnseen = librarycheck::leftOutUnseen(librarycheck::leftOutUnseen({}, earlier, false), phase, false);
    std::vector<Violation> found;
    librarycheck::checkPostedReservation(kOtherFileBytes.size(), exact, phase, 0, false, found);
    return found;
}

// The reservation a run posts is weighed against what the library could
// know: a file the watch stored while it refused the upload may be left out
// only while no listing has shown it, and a refused file an honest watch did
// not store may not be counted. A post that leaves out a file the library
// saw, or took as sent, is below the watch.
TEST(ReservationAuditTest, APostedReservationIsWeighedByWhatTheLibraryCouldKnow) {
    const struct {
        const char* name;
        std::vector<Request> requests;
        bool foldCase;
        // Whether the post counts the file of the refused upload.
        bool counted;
        const char* expected;  // the violation, "" for none
    } cases[] = {
        {"stored, listed only before, left out", {listing(), storedRefused()}, false, false, ""},
        {"stored unseen, counted", {storedRefused()}, false, true, ""},
        {"stored, listed after, left out", {storedRefused(), listing()}, false, false, "reservation below the watch"},
        {"stored, listed after by another spelling", {storedRefused(), listing("/personal/F2")}, true, false,
         "reservation below the watch"},
        {"stored, a listing of another folder after", {storedRefused(), listing("/personal/f1")}, false, false, ""},
        {"stored, only asked after", {storedRefused(), request("PROPFIND", "/personal/f2", 207, true, 0)}, false, false,
         ""},
        {"stored, the listing after refused", {storedRefused(), request("PROPFIND", "/personal/f2", 403, false, 1)},
         false, false, ""},
        {"stored, the listing after left it out", {storedRefused(), listing("/personal/f2", kFile)}, false, false, ""},
        {"stored, then taken", {storedRefused(), request("PUT", kFile, 201, true)}, false, false,
         "reservation below the watch"},
        {"taken, then refused", {request("PUT", kFile, 201, true), refused()}, false, false,
         "reservation below the watch"},
        {"an honest refusal, counted", {refused()}, false, true, "reservation above the watch"},
        {"an honest refusal, left out", {refused()}, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool stored = c.requests.front().carriedOut || c.requests.front().status == 201;
        PhaseRecord phase;
        phase.before = {{"/personal/f2", "<folder>"}, {"/personal/f2/k20.sbc", kOtherFileBytes}};
        phase.after = phase.before;
        if (stored)
            phase.after[kFile] = kFileBytes;
        phase.requests = c.requests;
        phase.storedUnseen = librarycheck::storedUnseen(c.requests, c.foldCase);
        const uint64_t posted = kOtherFileBytes.size() + (c.counted ? kFileBytes.size() : 0);
        std::vector<Violation> found;
        librarycheck::checkPostedReservation(posted, true, phase, 0, c.foldCase, found);
        expectFound(found, c.expected);
    }
}

// What the library notes of a folder is what its last listing showed: a
// file an earlier phase's listing left out, where the library had no other
// word of it, may be left out of a later post until a listing of its folder
// shows it. One the library could tell was there, or a listing has shown
// since, may not.
TEST(ReservationAuditTest, AFileAnEarlierListingLeftOutUnknowablyMayBeLeftOutUntilAListingShowsIt) {
    const struct {
        const char* name;
        // Whether the library had no other word of the file the earlier
        // phase's listing left out.
        bool unknowable;
        std::vector<Request> requests;
        const char* expected;  // the violation, "" for none
    } cases[] = {
        {"not listed since", true, {}, ""},
        {"the folder not listed since", true, {request("PROPFIND", "/personal/f2", 507, false, 1)}, ""},
        {"left out again", true, {listing("/personal/f2", kFile)}, ""},
        {"another folder listed", true, {listing("/personal/f1")}, ""},
        {"listed since", true, {listing()}, "reservation below the watch"},
        {"the library had word of it", false, {}, "reservation below the watch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord earlier;
        earlier.requests = {listing("/personal/f2", kFile)};
        if (c.unknowable)
            earlier.misListed = {"/personal/f2"};
        PhaseRecord phase;
        phase.before = {{"/personal/f2", "<folder>"}, {kFile, kFileBytes}, {"/personal/f2/k20.sbc", kOtherFileBytes}};
        phase.requests = c.requests;
        expectFound(postedAfter(earlier, phase, true), c.expected);
    }
}

// A subfolder an earlier phase's listing left out unknowably holds files the
// library could not count then. A later listing of its playlist folder shows
// the subfolder but not what it holds, which the library counts by no
// listing but the subfolder's own: until that one, a post may leave its
// files out.
TEST(ReservationAuditTest, ASubfolderAnEarlierListingLeftOutMayBeLeftOutUntilItsOwnListingShowsIt) {
    const std::string subfolder = "/personal/f2/sub";
    const std::string inSubfolder = subfolder + "/k98.sbc";
    const struct {
        const char* name;
        std::vector<Request> requests;
        const char* expected;  // the violation, "" for none
    } cases[] = {
        {"not listed since", {}, ""},
        {"its playlist folder listed since", {listing()}, ""},
        {"the subfolder listed since", {listing(), listing(subfolder)}, "reservation below the watch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord earlier;
        earlier.requests = {listing("/personal/f2", subfolder)};
        earlier.misListed = {"/personal/f2"};
        PhaseRecord phase;
        phase.before = {{"/personal/f2", "<folder>"},
                        {"/personal/f2/k20.sbc", kOtherFileBytes},
                        {subfolder, "<folder>"},
                        {inSubfolder, kFileBytes}};
        phase.requests = c.requests;
        expectFound(postedAfter(earlier, phase, false), c.expected);
    }
}

// A listing that leaves out a file excuses a post without it only where the
// library had no other word of the file: a playlist file it read whole
// after the listing names it, and the file's own request answers, shows
// it. Only that request's failure, or no playlist read naming the file,
// leaves the listing's word standing.
TEST(ReservationAuditTest, AFileAListingLeftOutCountsOnceAPlaylistReadNamesIt) {
    const Request read = request("GET", "/personal/f2/playlist.jspf", 200, true);
    const Request asked = request("PROPFIND", kFile, 207, true, 0);
    const std::string namesIt = R"({"playlist": {"track": [{"location": ["k20.sbc"]}, {"location": ["k10.sbc"]}]}})";
    const std::string namesOther = R"({"playlist": {"track": [{"location": ["k20.sbc"]}]}})";
    const struct {
        const char* name;
        std::string playlist;
        std::vector<Request> after;  // the requests after the listing
        const char* expected;  // the violation, "" for none
    } cases[] = {
        {"named, read, its own request answered", namesIt, {read, asked}, "reservation below the watch"},
        {"named, read, not asked on its own", namesIt, {read}, "reservation below the watch"},
        {"named, its own request failed", namesIt, {read, request("PROPFIND", kFile, 500, false, 0)}, ""},
        {"named, the playlist file not read", namesIt, {request("GET", "/personal/f2/playlist.jspf", 500, false)},
         ""},
        {"named by no playlist read", namesOther, {read}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord phase;
        phase.before = {{"/personal/f2", "<folder>"},
                        {"/personal/f2/playlist.jspf", c.playlist},
                        {kFile, kFileBytes},
                        {"/personal/f2/k20.sbc", kOtherFileBytes}};
        phase.after = phase.before;
        phase.requests = {listing("/personal/f2", kFile)};
        phase.requests.insert(phase.requests.end(), c.after.begin(), c.after.end());
        for (size_t at = 0; at < phase.requests.size(); ++at)
            phase.requests[at].index = at;
        phase.misListed = {"/personal/f2"};
        phase.leftOutUnseen = librarycheck::leftOutUnseen({}, phase, false);
        std::vector<Violation> found;
        librarycheck::checkPostedReservation(kOtherFileBytes.size(), true, phase, 0, false, found);
        expectFound(found, c.expected);
    }
}

// A root that answered 404 while it was there, with the master's 404 beside
// it, is read as a watch without a library once the answers agree (a second
// time, or the first where the library knew of no folder): the reservation
// then posted holds none of the files its folders held, and of a folder no
// listing of its own has shown since, the library knows nothing. A post may
// leave such a file out until that listing. A 404 the library doubts, or a
// reading the 404s ended (nothing follows it, or the run's last reading
// failed), took nothing for empty; a root's listing shows the folder but
// not its files.
TEST(ReservationAuditTest, AFileARootTakenForEmptyHidMayBeLeftOutUntilItsFolderIsListed) {
    const Request root404 = request("PROPFIND", "/personal", 404, false, 1);
    const Request master404 = request("GET", "/personal/playlists.jspf", 404, true);
    const Request sent = request("PUT", "/personal/f1/k11.sbc", 201, true);
    const struct {
        const char* name;
        std::vector<Request> earlier;
        // Whether the record named no file on the watch.
        bool recordedNothing;
        // Whether the earlier phase's last reading went through.
        bool lastWentThrough;
        std::vector<Request> requests;
        const char* expected;  // the violation, "" for none
    } cases[] = {
        {"taken for empty, not listed since", {root404, master404, sent}, true, false, {}, ""},
        {"taken for empty by the last reading", {root404, master404}, true, true, {}, ""},
        {"taken for empty the second time", {root404, master404, root404, master404, sent}, false, false, {}, ""},
        {"taken for empty, the folder's listing refused", {root404, master404, sent}, true, false,
         {request("PROPFIND", "/personal/f2", 403, false, 1)}, ""},
        {"taken for empty, the root listed since", {root404, master404, sent}, true, false, {listing("/personal")},
         ""},
        {"taken for empty, the folder listed since", {root404, master404, sent}, true, false, {listing()},
         "reservation below the watch"},
        {"doubted: the record knew of a folder", {root404, master404, sent}, false, false, {},
         "reservation below the watch"},
        {"doubted: the root listed before", {listing("/personal"), root404, master404, sent}, true, false, {},
         "reservation below the watch"},
        {"the reading ended on the 404s", {root404, master404}, true, false, {}, "reservation below the watch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord earlier;
        earlier.before = {{"/personal/f2", "<folder>"}, {kFile, kFileBytes}};
        earlier.requests = c.earlier;
        earlier.rootsTakenForEmpty =
            librarycheck::rootsTakenForEmpty(c.earlier, 0, c.lastWentThrough, c.recordedNothing);
        PhaseRecord phase;
        phase.before = earlier.before;
        phase.before["/personal/f1"] = "<folder>";
        phase.before[sent.path] = kOtherFileBytes;
        phase.requests = c.requests;
        expectFound(postedAfter(earlier, phase, false), c.expected);
    }
}

// A delete the watch carried out but answered with a failure leaves its
// file in doubt, whether the file was there when the phase began or the
// phase stored it first: a post that still counts it, once, is not above
// the watch. A file the watch deleted with success, or counted twice, is.
TEST(ReservationAuditTest, AFileADeleteAnsweredWithAFailureTookMayStillBeCounted) {
    Request stored = request("PUT", kFile, 403, true);
    stored.bodySize = kFileBytes.size();
    const Request failedDelete = request("DELETE", kFile, 500, true);
    const struct {
        const char* name;
        bool heldBefore;
        std::vector<Request> requests;
        // How many times the post counts the file the delete took.
        uint64_t counted;
        const char* expected;  // the violation, "" for none
    } cases[] = {
        {"there before", true, {listing(), failedDelete}, 1, ""},
        {"stored by the phase", false, {stored, listing(), failedDelete}, 1, ""},
        {"stored by the phase, deleted twice", false,
         {stored, listing(), failedDelete, request("DELETE", kFile, 403, true)}, 1, ""},
        {"stored by the phase, counted twice", false, {stored, listing(), failedDelete}, 2,
         "reservation above the watch"},
        {"stored by the phase, deleted with success", false,
         {stored, listing(), request("DELETE", kFile, 204, true)}, 1, "reservation above the watch"},
        {"deleted with success, then a failed delete", false,
         {stored, listing(), request("DELETE", kFile, 204, true), failedDelete}, 1, "reservation above the watch"},
        {"the delete not carried out", false, {stored, listing(), request("DELETE", kFile, 500, false)}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord phase;
        phase.before = {{"/personal/f2", "<folder>"}, {"/personal/f2/k20.sbc", kOtherFileBytes}};
        if (c.heldBefore)
            phase.before[kFile] = kFileBytes;
        phase.after = {{"/personal/f2", "<folder>"}, {"/personal/f2/k20.sbc", kOtherFileBytes}};
        if (!c.requests.back().carriedOut)
            phase.after[kFile] = kFileBytes;
        phase.requests = c.requests;
        phase.storedUnseen = librarycheck::storedUnseen(c.requests, false);
        const uint64_t posted = kOtherFileBytes.size() + c.counted * kFileBytes.size();
        std::vector<Violation> found;
        librarycheck::checkPostedReservation(posted, true, phase, 0, false, found);
        expectFound(found, c.expected);
    }
}

// A delete an earlier phase left in doubt leaves its file in the note of its
// folder: a later post may still count it until a listing of the folder (and
// the file's own request, where one follows), or a delete the watch
// answered with success, settles it. A file whose delete
// the watch answered with success was never in doubt.
TEST(ReservationAuditTest, AFileAnEarlierPhasesDeleteLeftInDoubtMayStayCountedUntilSettled) {
    const struct {
        const char* name;
        int earlierDelete;  // the status the earlier phase's delete was answered
        std::vector<Request> requests;
        bool foldCase;
        const char* expected;  // the violation, "" for none
    } cases[] = {
        {"not listed since", 500, {}, false, ""},
        {"the folder's listing refused", 500, {request("PROPFIND", "/personal/f2", 403, false, 1)}, false, ""},
        {"another folder listed", 500, {listing("/personal/f1")}, false, ""},
        {"only asked after", 500, {request("PROPFIND", "/personal/f2", 207, true, 0)}, false, ""},
        {"the folder listed since", 500, {listing()}, false, "reservation above the watch"},
        {"the folder listed since, the file's own request failed after", 500,
         {listing(), request("PROPFIND", kFile, 500, false, 0)}, false, ""},
        {"the folder listed since, the file's own request answered 404 after", 500,
         {listing(), request("PROPFIND", kFile, 404, true, 0)}, false, "reservation above the watch"},
        {"listed since by another spelling", 500, {listing("/personal/F2")}, true, "reservation above the watch"},
        {"deleted since with success", 500, {request("DELETE", kFile, 204, true)}, false,
         "reservation above the watch"},
        {"the earlier delete answered with success", 204, {}, false, "reservation above the watch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRecord earlier;
        earlier.before = {{"/personal/f2", "<folder>"}, {kFile, kFileBytes}, {"/personal/f2/k20.sbc", kOtherFileBytes}};
        earlier.requests = {listing(), request("DELETE", kFile, c.earlierDelete, true)};
        PhaseRecord phase;
        phase.before = {{"/personal/f2", "<folder>"}, {"/personal/f2/k20.sbc", kOtherFileBytes}};
        phase.after = phase.before;
        phase.requests = c.requests;
        phase.deletedUnsettled = librarycheck::deletedUnsettled(
            librarycheck::deletedUnsettled({}, earlier, c.foldCase), phase, c.foldCase);
        std::vector<Violation> found;
        librarycheck::checkPostedReservation(kOtherFileBytes.size() + kFileBytes.size(), true, phase, 0, c.foldCase,
                                             found);
        expectFound(found, c.expected);
    }
}

}  // namespace
