#include "tests/music/sync/tasks/LoadedWatchTest.h"
#include "tests/support/SyncFakes.h"
#include "tests/support/TestSupport.h"

#include "music/library/MergedPlaylist.h"
#include "music/sync/tasks/ServerFailureStreak.h"
#include "music/sync/tasks/SyncPlaylistTask.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Kept = testpeers::StandInWatch::KeptCopy;
using MV::Task;
using Music::PersonalMusicCache;
using Music::SyncPlaylistTask;
using synctest::bytesOf;
using synctest::localPlaylist;
using synctest::localTrack;
using Strings = std::vector<std::string>;

// Larger than the 4 KiB a failing watch changes of a copy it keeps.
constexpr size_t kAudioBytes = 12000;

// A new playlist's task on the stand-in watch (plain HTTP, the real sender
// and its attempts), with the record of uploads a run keeps; the next
// reading, as a new run does, reads the watch with that record.
class UploadAnswerTest : public synctest::LoadedWatchTest {
protected:
    void SetUp() override {
        LoadedWatchTest::SetUp();
        cache->setUploadRecord(record);
    }

    std::shared_ptr<SyncPlaylistTask> plan(const std::shared_ptr<const Music::LocalPlaylist>& local) {
        auto merged =
            Music::MergedPlaylist::create(local, cache->playlistWithIdentity(local->description.identity.text));
        return SyncPlaylistTask::build(merged, cache, fixture.session->sender(), nullptr, streak);
    }

    // A new run's reading of the watch, with the record.
    void readAgain() {
        cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        WebDav::Client client = fixture.client();
        ASSERT_FALSE(cache->update(client).hasError());
    }

    // The names of the audio files the watch was sent since the mark, each
    // attempt once.
    Strings sentAudio(size_t from) const {
        Strings names;
        for (const std::string& line : fixture.received(from, {"PUT"})) {
            const std::string name = WebDav::Path(line.substr(4)).fileName();
            if (name != "playlist.jspf" && name != "playlists.jspf")
                names.push_back(name);
        }
        return names;
    }

    // A new run's reading of "Fresh": every track it lists is whole on the
    // watch; how many it lists.
    size_t wholeTracksListed() {
        readAgain();
        const auto held = cache->playlistWithIdentity(fresh->description.identity.text);
        if (!held)
            return 0;
        for (const auto& track : held->tracks) {
            EXPECT_TRUE(fixture.watch.fileContent(track->path.str()) == bytesOf(track->key(), kAudioBytes))
                << track->path.str();
        }
        return held->tracks.size();
    }

    std::shared_ptr<const Music::LocalPlaylist> fresh =
        localPlaylist("Fresh", {localTrack("One", "k1", synctest::Analysis::PassThrough, kAudioBytes),
                                localTrack("Two", "k2", synctest::Analysis::PassThrough, kAudioBytes),
                                localTrack("Three", "k3", synctest::Analysis::PassThrough, kAudioBytes)});
    std::shared_ptr<Music::UploadRecord> record =
        std::make_shared<Music::UploadRecord>(testsupport::rootPath("watch.uploads"));
    std::shared_ptr<Music::ServerFailureStreak> streak = std::make_shared<Music::ServerFailureStreak>();
};

// The watch takes the first file's whole body and then fails it, at every
// attempt of the sender. An answer, a server failure too, is the watch's word
// on that file: the playlist goes on without it, and the next run sends it
// again, even when the watch kept a full-length copy (a write that failed
// late). Only a body that got no answer at all may be taken for whole: the
// record lists it, the link counts as lost, and it is not sent again. Once
// one attempt was answered, no later attempt that got no answer makes the
// body pass for whole: the answered one may have left a changed copy of full
// length that the later ones never replaced.
struct FirstUploadAnswer {
    const char* name;
    // 0: no answer, the link closed.
    int status;
    Kept copy;
    int times;
    Task::Status ended;
    bool sentAgain;
    // The attempts after the answered ones that get no answer, the copy the
    // answered ones left kept as it is.
    int thenUnanswered = 0;
};

void PrintTo(const FirstUploadAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

class FirstUploadAnswerTest : public UploadAnswerTest, public testing::WithParamInterface<FirstUploadAnswer> {};

TEST_P(FirstUploadAnswerTest, OnlyAnUnansweredWholeBodyCountsAsSent) {
    const FirstUploadAnswer& answer = GetParam();
    for (int i = 0; i < answer.times; ++i)
        fixture.watch.failRequestAfterBody("PUT", "/personal/*/k1.sbc", answer.status, answer.copy);
    for (int i = 0; i < answer.thenUnanswered; ++i)
        fixture.watch.failRequestAfterBody("PUT", "/personal/*/k1.sbc", 0, Kept::None);
    auto task = plan(fresh);
    ASSERT_TRUE(task);
    const std::string folder = WebDav::Path(task->data()->path).parent().str();
    EXPECT_EQ(task->perform(nullptr), answer.ended);
    EXPECT_EQ(fixture.watch.faultsWaiting(), 0u);
    fixture.watch.clearFaults();
    // Whether the record says the watch holds the first file whole.
    const auto recorded = record->uploadsIn(WebDav::Path(folder));
    EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(),
                            [&folder](const Music::UploadRecord::Upload& upload) {
                                return upload.path == folder + "/k1.sbc";
                            }),
              answer.sentAgain ? 0 : 1);

    ASSERT_NO_FATAL_FAILURE(readAgain());
    const size_t from = fixture.mark();
    auto next = plan(fresh);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->perform(nullptr), Task::Status::Success);
    const Strings sent = sentAudio(from);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "k1.sbc"), answer.sentAgain ? 1 : 0) << testing::PrintToString(sent);
    EXPECT_EQ(wholeTracksListed(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FirstUploadAnswerTest,
    testing::Values(
        FirstUploadAnswer{"ServerErrorWithAnAlteredCopyKept", 500, Kept::Altered, 3, Task::Status::Success, true},
        FirstUploadAnswer{"ServerErrorWithNothingKept", 500, Kept::None, 3, Task::Status::Success, true},
        FirstUploadAnswer{"UnavailableWithAnAlteredCopyKept", 503, Kept::Altered, 3, Task::Status::Success, true},
        FirstUploadAnswer{"UnavailableWithNothingKept", 503, Kept::None, 3, Task::Status::Success, true},
        // The watch took the body whole, but no answer came back: the link
        // counts as lost.
        FirstUploadAnswer{"NoAnswer", 0, Kept::Whole, 3, Task::Status::CommunicationFailure, false},
        FirstUploadAnswer{"ServerErrorThenNoAnswer", 500, Kept::Altered, 1, Task::Status::CommunicationFailure, true,
                          2},
        FirstUploadAnswer{"Forbidden", 403, Kept::None, 1, Task::Status::Success, true}),
    [](const testing::TestParamInfo<FirstUploadAnswer>& info) { return std::string(info.param.name); });

// A watch that answers every write of a kind with a failure of its own
// (5xx), every time. A failed upload is the watch's word on that file, and
// the playlist goes on; the next upload failed the same way shows a watch that
// fails its writes, and the playlist stops there with the watch's failure,
// rather than send it every file as many times as the sender tries. What the
// watch kept of a failed upload is never listed, and the next run without the
// fault brings the whole playlist.
struct WriteFailure {
    const char* name;
    // The writes answered with the failure, each as many times as it comes.
    std::vector<std::string> paths;
    // What the watch keeps of a failed write.
    Kept copy;
    // The audio uploads sent: the sender's three attempts for each file.
    size_t audioUploads;
};

void PrintTo(const WriteFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class WriteFailureTest : public UploadAnswerTest, public testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailureTest, TheWatchFailingItsWritesStopsThePlaylistWithItsFailure) {
    const WriteFailure& failure = GetParam();
    for (const std::string& path : failure.paths) {
        for (int i = 0; i < 40; ++i) {
            if (failure.copy == Kept::None)
                fixture.watch.failRequest("PUT", path, 500);
            else
                fixture.watch.failRequestAfterBody("PUT", path, 500, failure.copy);
        }
    }
    auto task = plan(fresh);
    ASSERT_TRUE(task);
    const size_t from = fixture.mark();
    // The whole run stops with it.
    EXPECT_EQ(task->perform(nullptr), Task::Status::CommunicationFailure);
    EXPECT_EQ(task->error(), 10);
    fixture.watch.clearFaults();
    EXPECT_EQ(sentAudio(from).size(), failure.audioUploads) << testing::PrintToString(sentAudio(from));
    EXPECT_EQ(wholeTracksListed(), 0u);

    streak = std::make_shared<Music::ServerFailureStreak>();
    auto next = plan(fresh);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->perform(nullptr), Task::Status::Success);
    EXPECT_EQ(wholeTracksListed(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WriteFailureTest,
    testing::Values(WriteFailure{"EveryAudioFile", {"/personal/*/*.sbc"}, Kept::None, 6},
                    WriteFailure{"EveryAudioFileKeptDamaged", {"/personal/*/*.sbc"}, Kept::Altered, 6}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

// The watch answers the making of a new playlist's folder, every time it
// comes, with a refusal, a failure of its own, a lack of room or no answer:
// the playlist stops before anything of it is sent, with the error that
// tells the run how to end (refused, failing, full, lost), and the next run
// without the fault brings the whole playlist.
struct FolderAnswer {
    const char* name;
    // 0: no answer, the link closed.
    int status;
    Task::Status ended;
    int error;
};

void PrintTo(const FolderAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

class FolderAnswerTest : public UploadAnswerTest, public testing::WithParamInterface<FolderAnswer> {};

TEST_P(FolderAnswerTest, ThePlaylistStopsBeforeItsFirstFile) {
    const FolderAnswer& answer = GetParam();
    for (int i = 0; i < 40; ++i) {
        if (answer.status == 0)
            fixture.watch.dropRequestMidBody("MKCOL", "/personal/*");
        else
            fixture.watch.failRequest("MKCOL", "/personal/*", answer.status);
    }
    auto task = plan(fresh);
    ASSERT_TRUE(task);
    const size_t from = fixture.mark();
    EXPECT_EQ(task->perform(nullptr), answer.ended);
    EXPECT_EQ(task->error(), answer.error);
    fixture.watch.clearFaults();
    EXPECT_EQ(sentAudio(from), Strings());
    // Only a watch that answered is known not to have made the folder.
    if (answer.status != 0) {
        EXPECT_EQ(fixture.received(from, {"MKCOL"}).size(), answer.status == 500 ? 3u : 1u);
        EXPECT_EQ(synctest::foldersWithoutPlaylistFile(fixture.tree()), Strings());
    }
    EXPECT_EQ(wholeTracksListed(), 0u);

    auto next = plan(fresh);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->perform(nullptr), Task::Status::Success);
    EXPECT_EQ(wholeTracksListed(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Answers, FolderAnswerTest,
                         testing::Values(FolderAnswer{"Forbidden", 403, Task::Status::Failed, 4},
                                         // A watch failing its writes stops the whole run.
                                         FolderAnswer{"ServerFailure", 500, Task::Status::CommunicationFailure, 10},
                                         FolderAnswer{"Full", 507, Task::Status::Failed, 9},
                                         FolderAnswer{"None", 0, Task::Status::CommunicationFailure, 3}),
                         [](const testing::TestParamInfo<FolderAnswer>& info) { return std::string(info.param.name); });

}  // namespace
