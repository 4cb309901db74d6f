#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include "music/library/RemotePlaylist.h"
#include "webdav/Path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace synctest {
namespace {

// The watch holds "Faults" with one short track; the next sync adds three
// more, and a fault hits it. Afterwards no playlist file lists anything but whole
// files, before and after a refresh, and a later sync completes it.
class SyncFaultTest : public SyncEndToEndTest {
protected:
    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tracks = makeTracks({{"A", "wav", 3}, {"B", "mp3", 3}, {"C", "m4a", 3}, {"D", "wav", 3}});
        ASSERT_EQ(tracks.size(), 4u);
        ASSERT_NO_FATAL_FAILURE(startFromLibrary(sharedLibrary(), [this] {
            ASSERT_EQ(sync({{}, {playlist("Faults", {tracks[0]})}})->status, 0);
        }));
        const auto read = refresh();
        ASSERT_EQ(read.size(), 1u);
        folder = WebDav::Path(read.begin()->second->remotePath).parent().str();
        full = playlist("Faults", tracks);
        peers.watch.keepTruncatedPuts(true);
    }

    // The name under which the rows of a table share the library that
    // holds "Faults"; empty: the test makes its own, and its run follows
    // that sync on the same stack.
    virtual std::string sharedLibrary() const { return std::string(); }

    std::string audioPath(size_t track) const { return folder + "/" + tracks[track]->key() + ".sbc"; }

    // The error the operation of "Faults" finished with in the last run.
    std::optional<int> operationError() {
        const auto finished = finishedOperations();
        return finished.empty() ? std::optional<int>(-1) : finished.back()->status().error;
    }

    // Whole files only, and the next sync brings all four tracks.
    void expectRecovery() {
        EXPECT_EQ(audit(), Strings());
        const auto read = refresh();
        EXPECT_EQ(audit(), Strings());
        const auto next = sync({{}, {full}});
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 0);
        EXPECT_EQ(audit(), Strings());
        const auto done = refresh();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done.begin()->second->tracks.size(), 4u);
    }

    using LoseNow = std::function<bool(const SyncService::Status&)>;

    // Syncs all four tracks and lets the watch go away as soon as the poll
    // asks for it: the run ends with a communication error.
    void syncLosingTheWatch(const LoseNow& loseNow) {
        ASSERT_NO_FATAL_FAILURE(syncLosingTheWatch({{}, {full}}, loseNow));
        EXPECT_NE(service->status().result->stage, 0);
    }

    // The same for the given playlists.
    void syncLosingTheWatch(const SyncService::Params& params, const LoseNow& loseNow) {
        bool lost = false;
        const auto result = sync(params, true, [&](const SyncService::Status& status) {
            if (!lost && loseNow(status)) {
                lost = true;
                peers.loseWatch();
            }
        });
        ASSERT_TRUE(result);
        ASSERT_TRUE(lost);
        EXPECT_EQ(result->status, 1);
        EXPECT_EQ(result->errorKind, 2);
    }

    // Syncs the playlists on the watch held in memory, which goes away at a
    // request the test set: the run ends with a communication error. The
    // watch then comes back.
    void syncWhileTheMemoryWatchGoes(const SyncService::Params& params) {
        const auto result = sync(params);
        ASSERT_TRUE(result);
        ASSERT_TRUE(watch.gone());
        watch.comeBack();
        EXPECT_EQ(result->status, 1);
        EXPECT_EQ(result->errorKind, 2);
        EXPECT_NE(result->stage, 0);
    }

    std::vector<Music::LocalTrackPtr> tracks;
    std::string folder;
    std::shared_ptr<const Music::LocalPlaylist> full;
};

TEST_F(SyncFaultTest, LinkDroppedMidUpload) {
    // B's upload loses the link half way; the watch keeps what arrived. The
    // sender may send it again whole, or the playlist stops there.
    peers.watch.dropRequestMidBody("PUT", audioPath(1));
    const auto result = sync({{}, {full}});
    ASSERT_TRUE(result);
    const auto error = operationError();
    EXPECT_TRUE(!error || *error == 2 || *error == 3 || *error == 6) << *error;
    // A playlist stopped short leaves the run unfinished.
    EXPECT_EQ(result->status, error ? 1 : 0);
    expectRecovery();
}

TEST_F(SyncFaultTest, CancelHalfWay) {
    // The watch holds D's upload back, so that the cancel meets a transfer.
    peers.watch.stallRequestBody("PUT", audioPath(3), std::chrono::seconds(3));
    bool cancelled = false;
    const auto result = sync({{}, {full}}, true, [&](const SyncService::Status& status) {
        if (!cancelled && status.progress.doneBytes * 2 > status.progress.totalBytes) {
            cancelled = true;
            service->cancel();
        }
    });
    ASSERT_TRUE(result);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(result->status, 2);
    EXPECT_EQ(result->errorKind, 0);
    EXPECT_EQ(operationError(), 8);
    expectRecovery();
}

// The watch stays reachable, but a file does not reach it, some times over.
// The run does not pass for a success. A file refused or unreadable ends it
// with an error of its own kind, not a lost watch, while the library read
// back after it shows the watch still there; a full watch ends it out of
// space; a link cut in a transfer as a lost watch. It tells of the watch the
// playlist without that file.
struct Refusal {
    enum Fault { Answer, DropMidBody, FileGone };

    const char* name;
    // The track whose audio file is refused; none: the playlist file.
    std::optional<size_t> track;
    Fault fault;
    // The answer's status, for an answer.
    int status;
    int times;
    int errorKind;
    // What the operation may end with: a link cut while the body is still
    // being sent fails the send (6), one cut once the body sat in the
    // socket's buffer reads as a lost connection (3).
    std::vector<int> operationErrors;
    // The run goes through the stand-in watch behind stunnel; else the watch
    // is held in memory.
    bool wholeStack = false;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class SyncRefusalTest : public SyncFaultTest, public testing::WithParamInterface<Refusal> {
protected:
    std::string sharedLibrary() const override { return "Faults"; }
    bool onMemoryWatch() const override { return !GetParam().wholeStack; }
};

TEST_P(SyncRefusalTest, TheRunEndsWithAnOutcomeOfItsOwn) {
    const Refusal& refusal = GetParam();
    const std::string path = refusal.track ? audioPath(*refusal.track) : folder + "/playlist.jspf";
    // Gone from this computer after the library was read, back for the
    // next sync.
    const std::string source = refusal.track ? tracks[*refusal.track]->path.str() : std::string();
    const std::string away = testsupport::rootPath("away");
    if (refusal.fault == Refusal::FileGone) {
        ASSERT_EQ(0, std::rename(source.c_str(), away.c_str()));
    } else {
        watch.fail("PUT", path, refusal.fault == Refusal::Answer ? refusal.status : 0, refusal.times);
    }
    const auto result = sync({{}, {full}});
    watch.clearFaults();
    if (refusal.fault == Refusal::FileGone) {
        ASSERT_EQ(0, std::rename(away.c_str(), source.c_str()));
    }
    ASSERT_TRUE(result);
    // Whatever was refused, the run leaves the library as the watch holds it;
    // a refused playlist file ends in a reading of the library, which the
    // reservation follows.
    EXPECT_EQ(audit(), Strings());
    if (!refusal.track) {
        EXPECT_EQ(reservationProblems(), Strings());
    }
    if (refusal.errorKind != 2) {
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    }
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, refusal.errorKind);
    EXPECT_EQ(result->stage, 1);
    EXPECT_EQ(result->leftPlaylistsShort(), refusal.errorKind == 1);
    const std::optional<int> error = operationError();
    ASSERT_TRUE(error);
    EXPECT_THAT(refusal.operationErrors, testing::Contains(*error));
    if (refusal.track) {
        EXPECT_FALSE(watch.holds(path));
    }
    const auto told = provider->deviceData();
    ASSERT_TRUE(told);
    const auto held = told->playlists.find(full->description.identity.text);
    ASSERT_NE(held, told->playlists.end());
    EXPECT_LT(held->second->tracks.size(), 4u);
    expectRecovery();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SyncRefusalTest,
    testing::Values(Refusal{"ForbiddenTrack", 1, Refusal::Answer, 403, 1, 1, {4}},
                    // Out of room: said once, and the run ends as a full watch.
                    Refusal{"TrackWithoutRoom", 1, Refusal::Answer, 507, 1, 3, {9}},
                    // Cut at every attempt of the sender through the
                    // tunnel: a transfer interrupted, tried again once the
                    // watch is found anew.
                    Refusal{"LinkDroppedInATrack", 1, Refusal::DropMidBody, 0, 3, 2, {6, 3}, true},
                    Refusal{"ForbiddenPlaylistFile", std::nullopt, Refusal::Answer, 403, 20, 1, {4}},
                    Refusal{"TrackFileGone", 1, Refusal::FileGone, 0, 1, 1, {7}}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(SyncFaultTest, WatchGoneForGood) {
    peers.watch.stallRequestBody("PUT", audioPath(3), std::chrono::seconds(3));
    ASSERT_NO_FATAL_FAILURE(syncLosingTheWatch([](const SyncService::Status& status) {
        return status.progress.doneBytes * 2 > status.progress.totalBytes;
    }));
    ASSERT_TRUE(peers.regainWatch());
    expectRecovery();
}

// A new playlist of six tracks; the watch goes away while the fifth is on its
// way, and keeps the half of it that arrived or drops it. The run's clock
// stands still, so the library is written with the first track only: the
// second to the fourth are whole on the watch but unlisted. Once the watch is
// back, only the fifth and the sixth are sent.
class SyncWatchLostTest : public SyncFaultTest, public testing::WithParamInterface<bool> {
protected:
    SyncWatchLostTest() { clock = std::make_shared<testsupport::ManualClock>(); }
    bool onMemoryWatch() const override { return true; }
};

TEST_P(SyncWatchLostTest, WholeFilesOfANewPlaylistAreNotSentAgain) {
    const bool keptHalf = GetParam();
    // Not A, which "Faults" holds: the all-tracks playlist lists a track
    // shared by two playlists once.
    std::vector<Music::LocalTrackPtr> six(tracks.begin() + 1, tracks.end());
    for (const Music::LocalTrackPtr& made : makeTracks({{"E", "mp3", 3}, {"F", "wav", 3}, {"G", "m4a", 3}}))
        six.push_back(made);
    ASSERT_EQ(six.size(), 6u);
    const auto fresh = playlist("Fresh", six);
    const std::string fifth = six[4]->key() + ".sbc";
    auto cut = testpeers::InMemoryWatch::Answer::lost(keptHalf);
    cut.kept = [](const std::string& body) { return body.substr(0, body.size() / 2); };
    watch.goAwayAt("PUT", "/personal/*/" + fifth, cut);
    ASSERT_NO_FATAL_FAILURE(syncWhileTheMemoryWatchGoes({{}, {fresh}}));
    EXPECT_EQ(audit(), Strings());
    Strings fifthOnWatch;
    for (const auto& entry : watch.tree()) {
        if (WebDav::Path(entry.first).fileName() == fifth)
            fifthOnWatch.push_back(entry.first);
    }
    ASSERT_EQ(fifthOnWatch.size(), keptHalf ? 1u : 0u);

    const size_t from = watch.requestCount();
    const auto next = sync({{}, {fresh}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(sentAudio(from), (Strings{fifth, six[5]->key() + ".sbc"}));
    const auto done = refresh();
    const auto held = done.find(fresh->description.identity.text);
    ASSERT_NE(held, done.end());
    EXPECT_EQ(held->second->tracks.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(TruncatedBodies, SyncWatchLostTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Kept" : "Dropped"; });

// A new playlist of three tracks; the watch goes away as the first upload
// ends, before the library was written with the playlist: after the watch
// answered the upload, or having stored its body with the answer lost. Once
// it is back, a file the watch holds whole is not sent again, answered or
// not; one that lost its last frame on the way is, into a folder of its own.
// Either way the watch ends with the playlist in one folder and no other
// folder left.
struct FirstUploadCut {
    const char* name;
    bool answered;
    // The watch keeps the first file whole; else all but its last frame.
    bool whole;
};

void PrintTo(const FirstUploadCut& cut, std::ostream* out) {
    *out << cut.name;
}

class SyncFirstUploadLostTest : public SyncFaultTest, public testing::WithParamInterface<FirstUploadCut> {
protected:
    SyncFirstUploadLostTest() { clock = std::make_shared<testsupport::ManualClock>(); }
    bool onMemoryWatch() const override { return true; }

    // The folders of the music root.
    Strings folders() const {
        Strings found;
        for (const auto& entry : watch.tree()) {
            if (entry.second == "<folder>" && WebDav::Path(entry.first).parent().str() == "/personal")
                found.push_back(entry.first);
        }
        return found;
    }
};

TEST_P(SyncFirstUploadLostTest, TheWatchEndsWithThePlaylistOnceAndAWholeFileIsNotSentAgain) {
    const FirstUploadCut& cut = GetParam();
    const std::vector<Music::LocalTrackPtr> three(tracks.begin() + 1, tracks.end());
    const auto fresh = playlist("Fresh", three);
    const std::string first = three[0]->key() + ".sbc";
    if (cut.answered) {
        // The first write of the library, which the first track brings,
        // begins with the master playlist.
        watch.goAwayAt("PUT", "/personal/playlists.jspf", testpeers::InMemoryWatch::Answer::lost());
    } else {
        auto stored = testpeers::InMemoryWatch::Answer::lost(true);
        if (!cut.whole)
            stored.kept = [](const std::string& body) { return body.substr(0, body.size() - 117); };
        watch.goAwayAt("PUT", "/personal/*/" + first, stored);
    }
    ASSERT_NO_FATAL_FAILURE(syncWhileTheMemoryWatchGoes({{}, {fresh}}));
    // The folder that holds the first file, whole or all but its last frame.
    std::string cutFolder;
    const int64_t firstBytes = sources.at(three[0]->key()).sbcSize - (cut.whole ? 0 : 117);
    for (const auto& entry : watch.tree()) {
        const WebDav::Path path(entry.first);
        if (path.fileName() == first && int64_t(entry.second.size()) == firstBytes)
            cutFolder = path.parent().str();
    }
    ASSERT_FALSE(cutFolder.empty());

    const size_t from = watch.requestCount();
    const auto next = sync({{}, {fresh}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    Strings expected;
    for (size_t i = cut.whole ? 1 : 0; i < three.size(); ++i)
        expected.push_back(three[i]->key() + ".sbc");
    EXPECT_EQ(sentAudio(from), expected);
    const auto done = refresh();
    ASSERT_EQ(done.size(), 2u);
    const auto held = done.find(fresh->description.identity.text);
    ASSERT_NE(held, done.end());
    EXPECT_EQ(held->second->tracks.size(), 3u);
    const std::string freshFolder = WebDav::Path(held->second->remotePath).parent().str();
    EXPECT_EQ(folders(), (Strings{std::min(folder, freshFolder), std::max(folder, freshFolder)}));
    EXPECT_EQ(freshFolder == cutFolder, cut.whole);
}

INSTANTIATE_TEST_SUITE_P(Cuts, SyncFirstUploadLostTest,
                         testing::Values(FirstUploadCut{"AfterTheAnswer", true, true},
                                         FirstUploadCut{"AnswerLost", false, true},
                                         FirstUploadCut{"AnswerAndLastBytesLost", false, false}),
                         [](const testing::TestParamInfo<FirstUploadCut>& info) { return std::string(info.param.name); });

// The watch goes away during the final writes of the library. The run's
// clock stands still, so the library is written twice: with the first new
// track, and at the end; the watch holds the final write back until it is
// gone, however long the test takes to see it.
class SyncFinalWritesTest : public SyncFaultTest {
protected:
    SyncFinalWritesTest() { clock = std::make_shared<testsupport::ManualClock>(); }
};

TEST_F(SyncFinalWritesTest, WatchGoneDuringTheFinalWrites) {
    // Every track reaches the watch; then, while the all-tracks playlist is
    // written (the playlist file follows it), the watch goes away.
    peers.watch.stallRequestBody("PUT", "/personal/playlist.jspf", std::chrono::milliseconds(0));
    peers.watch.stallRequestBody("PUT", "/personal/playlist.jspf", std::chrono::minutes(5));
    ASSERT_NO_FATAL_FAILURE(syncLosingTheWatch([&](const SyncService::Status&) {
        // The final write has begun: the watch holds that write's body back.
        return peers.watch.faultsWaiting() == 0;
    }));
    EXPECT_EQ(operationError(), 3);
    // What the run last told of the watch is the playlist its file still
    // lists (A, and the tracks written with it between the tracks), so that
    // the playlist does not pass for synced.
    const auto told = provider->deviceData();
    ASSERT_TRUE(told);
    const auto held = told->playlists.find(full->description.identity.text);
    ASSERT_NE(held, told->playlists.end());
    EXPECT_LT(held->second->tracks.size(), 4u);
    ASSERT_TRUE(peers.regainWatch());
    const size_t from = peers.watch.requests().size();
    expectRecovery();
    // Every track was whole on the watch before it went.
    EXPECT_EQ(sentAudio(from), Strings());
}

// The watch refuses every write of a new playlist's file: its tracks reach the
// watch, its file never does. The run fails, and leaves no master or
// all-tracks entry for it, nor room reserved, nor its tracks in a folder
// without a playlist file, which neither the user nor the reservation would
// see; once the watch takes the file, the tracks are sent again.
class SyncRefusedFileTest : public SyncFaultTest {
protected:
    bool onMemoryWatch() const override { return true; }
};

TEST_F(SyncRefusedFileTest, OfANewPlaylistLeavesTheLibraryConsistent) {
    const auto fresh = playlist("Fresh", {tracks[1], tracks[2], tracks[3]});
    watch.fail("PUT", "/personal/*/playlist.jspf", 403, 20);
    const auto result = sync({{}, {fresh}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, 1);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    const auto told = provider->deviceData();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->playlists.count(fresh->description.identity.text), 0u);
    watch.clearFaults();
    // Nothing of it is left for a reading to list.
    EXPECT_EQ(refresh().count(fresh->description.identity.text), 0u);
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());

    const size_t from = watch.requestCount();
    const auto next = sync({{}, {fresh}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    EXPECT_EQ(sentAudio(from), (Strings{tracks[1]->key() + ".sbc", tracks[2]->key() + ".sbc",
                                        tracks[3]->key() + ".sbc"}));
    const auto done = refresh();
    const auto held = done.find(fresh->description.identity.text);
    ASSERT_NE(held, done.end());
    EXPECT_EQ(held->second->tracks.size(), 3u);
}

// A new playlist of three tracks; the watch takes the first file's whole body
// and then fails it, at every attempt of the sender. An answer, a server
// failure too, is the watch's word on that file: the run ends with the file
// refused, the watch still there, and the next sync sends it again, even
// when the watch kept a full-length copy (a write that failed late). Only a
// body that got no answer at all may be taken for whole, and is not sent
// again. Once one attempt was answered, no later attempt that got no answer
// makes the body pass for whole: the answered one may have left a changed
// copy of full length that the later ones never replaced.
struct FirstUploadAnswer {
    const char* name;
    // 0: no answer, the link closed.
    int status;
    testpeers::StandInWatch::KeptCopy copy;
    int times;
    int errorKind;
    bool sentAgain;
    // The attempts after the answered ones that get no answer, the copy the
    // answered ones left kept as it is.
    int thenUnanswered = 0;
};

void PrintTo(const FirstUploadAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

class SyncFirstUploadAnswerTest : public SyncFaultTest, public testing::WithParamInterface<FirstUploadAnswer> {
protected:
    std::string sharedLibrary() const override { return "Faults"; }
};

TEST_P(SyncFirstUploadAnswerTest, OnlyAnUnansweredWholeBodyCountsAsSent) {
    const FirstUploadAnswer& answer = GetParam();
    const std::vector<Music::LocalTrackPtr> three(tracks.begin() + 1, tracks.end());
    const auto fresh = playlist("Fresh", three);
    const std::string first = three[0]->key() + ".sbc";
    for (int i = 0; i < answer.times; ++i)
        peers.watch.failRequestAfterBody("PUT", "/personal/*/" + first, answer.status, answer.copy);
    for (int i = 0; i < answer.thenUnanswered; ++i)
        peers.watch.failRequestAfterBody("PUT", "/personal/*/" + first, 0, testpeers::StandInWatch::KeptCopy::None);
    const auto result = sync({{}, {fresh}});
    ASSERT_TRUE(result);
    EXPECT_EQ(peers.watch.faultsWaiting(), 0u);
    peers.watch.clearFaults();
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, answer.errorKind);
    EXPECT_EQ(result->leftPlaylistsShort(), answer.errorKind == 1);
    EXPECT_EQ(audit(true), Strings());
    if (answer.errorKind == 1) {
        // The watch stayed: the run read the library back, the other two
        // tracks are listed, and the reservation follows the watch.
        EXPECT_EQ(reservationProblems(), Strings());
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
        const auto told = provider->deviceData();
        ASSERT_TRUE(told);
        const auto held = told->playlists.find(fresh->description.identity.text);
        ASSERT_NE(held, told->playlists.end());
        EXPECT_EQ(held->second->tracks.size(), 2u);
    }

    const size_t from = peers.watch.requests().size();
    const auto next = sync({{}, {fresh}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(true), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    const Strings sent = sentAudio(from);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), first), answer.sentAgain ? 1 : 0) << testing::PrintToString(sent);
    const auto done = refresh();
    const auto held = done.find(fresh->description.identity.text);
    ASSERT_NE(held, done.end());
    EXPECT_EQ(held->second->tracks.size(), 3u);
}

using Kept = testpeers::StandInWatch::KeptCopy;

// What each answer means for the file is decided by the playlist's task and
// checked there, on every answer (tests/music/sync/tasks). The whole runs
// kept here show what only the real stack shows: the sender's attempts
// through the TLS-PSK tunnel, and the run's ending as one that left a
// playlist short, with the library read back, or as a lost watch.
INSTANTIATE_TEST_SUITE_P(
    Answers, SyncFirstUploadAnswerTest,
    testing::Values(FirstUploadAnswer{"ServerErrorWithAnAlteredCopyKept", 500, Kept::Altered, 3, 1, true},
                    // The watch took the body whole, but no answer came back:
                    // the run ends as a lost watch.
                    FirstUploadAnswer{"NoAnswer", 0, Kept::Whole, 3, 2, false}),
    [](const testing::TestParamInfo<FirstUploadAnswer>& info) { return std::string(info.param.name); });

// "Fresh" reaches the watch whole; the user takes it off while it is being
// sent, so that its delete follows in the same run, before any reading of the
// library has settled its uploads in the watch's record. The watch goes away
// at a step of that delete. A reading once it is back never brings the
// playlist back from the record: it lists it only while its playlist file is
// still there, and the next sync takes it off.
struct DeleteCut {
    const char* name;
    // The request the watch goes away at, counted from the delete of the
    // playlist file.
    int request;
};

void PrintTo(const DeleteCut& cut, std::ostream* out) {
    *out << cut.name;
}

class SyncDeleteCutTest : public SyncFaultTest, public testing::WithParamInterface<DeleteCut> {
protected:
    std::string sharedLibrary() const override { return "Faults"; }
};

TEST_P(SyncDeleteCutTest, TheRecordNeverBringsBackAPlaylistTakenOff) {
    const DeleteCut& cut = GetParam();
    const auto fresh = playlist("Fresh", {tracks[1], tracks[2], tracks[3]});
    // The delete names the playlist by its identity alone.
    Music::RemotePlaylist::Builder builder;
    builder.playlist()->description = fresh->description;
    const SyncService::Params takenOff{{builder.build()}, {}};
    peers.watch.goAwayAt("DELETE", "/personal/*/playlist.jspf", cut.request);
    bool deselected = false;
    const auto result = sync({{}, {fresh}}, true, [&](const SyncService::Status& status) {
        const auto& current = status.operations.current;
        if (!deselected && current && current->playlist()) {
            deselected = true;
            EXPECT_TRUE(service->start(takenOff, true));
        }
    });
    ASSERT_TRUE(result);
    ASSERT_TRUE(deselected);
    ASSERT_TRUE(peers.watch.goneAway());
    peers.watch.comeBack();
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, 2);
    // The upload went through, the delete was cut.
    const auto finished = finishedOperations();
    ASSERT_GE(finished.size(), 2u);
    EXPECT_EQ(finished[finished.size() - 2]->status().error, std::nullopt);
    EXPECT_FALSE(finished.back()->playlist());

    const bool fileLeft = cut.request == 0;
    EXPECT_EQ(refresh().count(fresh->description.identity.text), fileLeft ? 1u : 0u);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());

    const auto next = sync(takenOff);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    const auto read = refresh();
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(read.count(fresh->description.identity.text), 0u);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    for (const auto& entry : peers.watch.tree("/personal")) {
        if (entry.second == "<folder>") {
            EXPECT_EQ(entry.first, folder);
        }
    }
}

// Each step of the delete is cut at the task level; the whole run keeps the
// step that left files only the record knows of, reached through the
// service's taking a playlist off while it is being sent.
INSTANTIATE_TEST_SUITE_P(Steps, SyncDeleteCutTest, testing::Values(DeleteCut{"AtTheFirstAudioFile", 2}),
                         [](const testing::TestParamInfo<DeleteCut>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace synctest
