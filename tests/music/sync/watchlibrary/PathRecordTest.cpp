#include "music/sync/watchlibrary/PathRecord.h"

#include "webdav/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Music::PathRecord;

const std::string kFile = "/personal/fa/playlist.jspf";
constexpr int kRefused = int(WebDav::Error::HttpFailure);
constexpr int kMissing = int(WebDav::Error::NotFound);
constexpr int kUnreached = int(WebDav::Error::ServerFailure);

// One step of what the readings found of the file.
struct Step {
    enum Kind {
        Reading,
        Unread,
        UnreadForm,
        LeftUnread,
        Read,
        DeleteInDoubt,
        DeleteSettled,
        DeletesForgotten,
        DeletesForgottenButThis,
        Restore
    } kind;
    int how = 0;
};

// What the record answers of the file after the readings: its folder holds
// back every playlist until it stayed unread the same way at three readings
// in a row, and nothing when its body is of a form this version cannot
// read; a reading counts once however often it meets the file; a read ends
// the streak, and what an earlier process kept does not bring it back.
TEST(PathRecordTest, TheRulesAnswerFromWhatTheReadingsFound) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        PathRecord::HoldBack holdBack;
        PathRecord::Reason reason;
        unsigned readings;
    };
    using S = Step;
    const Case cases[] = {
        {"never met", {}, PathRecord::HoldBack::Any, PathRecord::Reason::Unreached, 0},
        {"refused once",
         {{S::Reading}, {S::Unread, kRefused}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Refused,
         1},
        {"refused at three readings",
         {{S::Reading},
          {S::Unread, kRefused},
          {S::Reading},
          {S::Unread, kRefused},
          {S::Reading},
          {S::Unread, kRefused}},
         PathRecord::HoldBack::Known,
         PathRecord::Reason::Refused,
         3},
        {"counted once a reading",
         {{S::Reading}, {S::Unread, kRefused}, {S::Unread, kRefused}, {S::Unread, kRefused}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Refused,
         1},
        {"another way starts afresh",
         {{S::Reading},
          {S::Unread, kRefused},
          {S::Reading},
          {S::Unread, kRefused},
          {S::Reading},
          {S::Unread, kMissing}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Refused,
         1},
        {"no answer about the file",
         {{S::Reading}, {S::Unread, kUnreached}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Unreached,
         1},
        {"a form this version cannot read",
         {{S::Reading}, {S::UnreadForm, kRefused}},
         PathRecord::HoldBack::None,
         PathRecord::Reason::UnreadableForm,
         1},
        {"left unread by a lost link after a bound",
         {{S::Reading},
          {S::Unread, kMissing},
          {S::Reading},
          {S::Unread, kMissing},
          {S::Reading},
          {S::Unread, kMissing},
          {S::Reading},
          {S::LeftUnread}},
         PathRecord::HoldBack::Known,
         PathRecord::Reason::Unreached,
         3},
        {"read at last",
         {{S::Reading}, {S::Unread, kRefused}, {S::Reading}, {S::Unread, kRefused}, {S::Reading}, {S::Read}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Unreached,
         0},
        {"an earlier process's streak counts on",
         {{S::Restore, kRefused}, {S::Reading}, {S::Unread, kRefused}},
         PathRecord::HoldBack::Known,
         PathRecord::Reason::Refused,
         3},
        {"an earlier process's streak comes after a read",
         {{S::Reading}, {S::Read}, {S::Restore, kRefused}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Unreached,
         0},
        {"a delete in doubt",
         {{S::Reading}, {S::DeleteInDoubt}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::RemovalInDoubt,
         0},
        {"a delete in doubt at a new reading",
         {{S::Reading}, {S::DeleteInDoubt}, {S::DeletesForgotten}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Unreached,
         0},
        {"a delete in doubt at a new reading that settles it apart",
         {{S::Reading}, {S::DeleteInDoubt}, {S::DeletesForgottenButThis}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::RemovalInDoubt,
         0},
        {"a delete in doubt settled",
         {{S::Reading}, {S::DeleteInDoubt}, {S::DeleteSettled}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Unreached,
         0},
        {"a refusal outranks a delete in doubt",
         {{S::Reading}, {S::DeleteInDoubt}, {S::Unread, kRefused}},
         PathRecord::HoldBack::Any,
         PathRecord::Reason::Refused,
         1},
    };
    for (const Case& c : cases) {
        PathRecord record;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Reading:
                record.beginReading();
                break;
            case Step::Unread:
                record.noteUnread(kFile, step.how);
                break;
            case Step::UnreadForm:
                record.noteUnreadableForm(kFile);
                record.noteUnread(kFile, step.how);
                break;
            case Step::LeftUnread:
                record.noteLeftUnread(kFile);
                break;
            case Step::Read:
                record.noteRead(kFile);
                break;
            case Step::DeleteInDoubt:
                record.noteDeleteInDoubt(kFile);
                break;
            case Step::DeleteSettled:
                record.noteDeleteSettled(kFile);
                break;
            case Step::DeletesForgotten:
                record.forgetDeletesInDoubt();
                break;
            case Step::DeletesForgottenButThis:
                record.forgetDeletesInDoubt({kFile});
                break;
            case Step::Restore:
                record.restore({{kFile, {step.how, 2}}});
                break;
            }
        }
        EXPECT_EQ(record.holdBackOf(kFile), c.holdBack) << c.name;
        EXPECT_EQ(record.reasonOf(kFile), c.reason) << c.name;
        EXPECT_EQ(record.streakOf(kFile).readings, c.readings) << c.name;
        EXPECT_EQ(record.lasting().count(kFile) != 0, c.readings != 0) << c.name;
    }
}

// What the record knows of a file's length and of the writes sent to it:
// the last listing, whole read or stored write gives the length, and a write
// sent leaves none known whatever its answer; a 404 at a read leaves the file
// possibly there until a read or a write since; a write begun is unanswered
// until the watch stores one or a read takes what the file holds.
TEST(PathRecordTest, TheLengthAndTheWritesOfAPath) {
    enum Kind { Listed, ReadAnswer, ReadAbsent, ReadWhole, ReadNothing, WriteInDoubt, WriteSent, Written };
    struct Case {
        const char* name;
        std::vector<std::pair<Kind, uint64_t>> steps;
        uint64_t length;
        bool absent;
        bool unanswered;
    };
    const Case cases[] = {
        {"listed", {{Listed, 10}}, 10, false, false},
        {"read whole after its listing", {{Listed, 10}, {ReadAnswer, 0}, {ReadWhole, 12}}, 12, false, false},
        {"read as none after its listing", {{Listed, 10}, {ReadAnswer, 0}, {ReadNothing, 0}}, 10, false, false},
        {"absent at a read", {{ReadAbsent, 0}, {ReadNothing, 0}}, 0, true, false},
        {"absent, then a write sent", {{ReadAbsent, 0}, {WriteInDoubt, 0}, {WriteSent, 0}}, 0, false, true},
        {"absent, then found", {{ReadAbsent, 0}, {ReadAnswer, 0}, {ReadWhole, 7}}, 7, false, false},
        {"a write stored", {{Listed, 10}, {WriteInDoubt, 0}, {WriteSent, 0}, {Written, 30}}, 30, false, false},
        {"a write refused", {{Listed, 10}, {WriteInDoubt, 0}, {WriteSent, 0}}, 0, false, true},
        {"a write never sent", {{Listed, 10}, {WriteInDoubt, 0}}, 10, false, true},
        {"a write refused, then read", {{WriteInDoubt, 0}, {WriteSent, 0}, {ReadAnswer, 0}, {ReadWhole, 9}}, 9, false,
         false},
    };
    for (const Case& c : cases) {
        PathRecord record;
        for (const auto& step : c.steps) {
            switch (step.first) {
            case Listed:
                record.noteListed(kFile, step.second);
                break;
            case ReadAnswer:
                record.noteReadAnswer(kFile, false);
                break;
            case ReadAbsent:
                record.noteReadAnswer(kFile, true);
                break;
            case ReadWhole:
                record.noteReadWhole(kFile, step.second);
                break;
            case ReadNothing:
                record.noteReadWhole(kFile, std::nullopt);
                break;
            case WriteInDoubt:
                record.noteWriteInDoubt(kFile);
                break;
            case WriteSent:
                record.noteWriteSent(kFile);
                break;
            case Written:
                record.noteWritten(kFile, step.second);
                break;
            }
        }
        EXPECT_EQ(record.knownLength(kFile), c.length) << c.name;
        EXPECT_EQ(record.foundAbsent(kFile), c.absent) << c.name;
        EXPECT_EQ(record.writeInDoubt(kFile), c.unanswered) << c.name;
    }
}

// Where a delete of ours may go: below the music root only, never the root
// itself, nor a path that merely begins with the root's name.
TEST(PathRecordTest, ADeleteReachesOnlyBelowTheMusicRoot) {
    const struct {
        const char* path;
        bool may;
    } cases[] = {
        {"/personal/fa/k1.sbc", true},
        {"/personal/fa", true},
        {"/personal/playlists.jspf", true},
        {"/personal", false},
        {"/personal/", false},
        {"/", false},
        {"", false},
        {"/personalfa/k1.sbc", false},
        {"/other/personal/k1.sbc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathRecord::mayDelete(c.path), c.may) << c.path;
}

// What a 404 on a delete proves: against a listing that just showed the
// path, nothing; of a folder whose content went, what the removal's own
// listing settles; of a planned delete, gone only when a listing taken then
// shows the folder's own content without the path.
TEST(PathRecordTest, A404OnADeleteCountsAsGoneOnlyWhereAListingAgrees) {
    using G = PathRecord::DeleteGround;
    using L = PathRecord::ListingAfter;
    using N = PathRecord::NotFound;
    const struct {
        G ground;
        L after;
        N proven;
    } cases[] = {
        {G::Listed, L::None, N::Failure},
        {G::Listed, L::LeavesOut, N::Failure},
        {G::EmptiedFolder, L::None, N::Unsettled},
        {G::EmptiedFolder, L::LeavesOut, N::Unsettled},
        {G::Planned, L::None, N::Failure},
        {G::Planned, L::Unproven, N::Failure},
        {G::Planned, L::ShowsPath, N::Failure},
        {G::Planned, L::LeavesOut, N::Gone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathRecord::provenByNotFound(c.ground, c.after), c.proven)
            << "ground " << int(c.ground) << ", listing " << int(c.after);
    }
}

}  // namespace
