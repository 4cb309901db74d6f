#include "tests/music/sync/WatchLibrary.h"
#include "tests/support/SyncFakes.h"

#include "music/library/MergedTrack.h"
#include "music/sync/tasks/CreateFolderTask.h"
#include "music/sync/tasks/DeleteTask.h"
#include "music/sync/tasks/ErrorTask.h"
#include "music/sync/tasks/SyncTrackTask.h"
#include "music/sync/tasks/UploadAudioDataTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using MV::Task;
using synctest::Analysis;
using synctest::BytesReader;
using synctest::bytesOf;
using Strings = std::vector<std::string>;

class SyncTasksTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.open(synctest::Transport::Plain));
        fixture.watch.addFolder("/personal/f");
    }

    std::shared_ptr<Music::UploadAudioDataTask> upload(const std::string& path, std::shared_ptr<BytesReader> reader) {
        return Music::UploadAudioDataTask::create(fixture.session->sender(), path, std::move(reader));
    }

    synctest::WatchFixture fixture;
};

// A delete reaches nothing but what lies below the music root, and takes a
// 404 for deleted only where the folder's listing then leaves the file out:
// a 404 on a file the folder still shows is a failure, as is one whose
// folder cannot be listed.
TEST_F(SyncTasksTest, DeletesRefuseTheRootAndTakeA404ForDeletedOnlyWithTheListing) {
    const std::string file = "/personal/f/k1.sbc";
    struct Case {
        const char* name;
        std::string path;
        bool held;            // the watch holds the file
        int deleteStatus;     // the DELETE's answer; 0: as the watch does it
        int listingStatus;    // the folder listing's answer; 0: as the watch does it
        Task::Status status;
        std::optional<int> error;
        Strings requests;
    } cases[] = {
        {"empty path", "", false, 0, 0, Task::Status::Failed, 1, {}},
        {"root", "/", false, 0, 0, Task::Status::Failed, 1, {}},
        {"music root", "/personal", false, 0, 0, Task::Status::Failed, 1, {}},
        {"held", file, true, 0, 0, Task::Status::Success, std::nullopt, {"DELETE " + file}},
        {"gone, the listing agrees", file, false, 0, 0, Task::Status::Success, std::nullopt,
         {"DELETE " + file, "PROPFIND /personal/f"}},
        {"404, the listing shows it", file, true, 404, 0, Task::Status::Failed, 4,
         {"DELETE " + file, "PROPFIND /personal/f"}},
        {"404, the folder cannot be listed", file, false, 0, 403, Task::Status::Failed, 4,
         {"DELETE " + file, "PROPFIND /personal/f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held)
            fixture.watch.addFile(file, "audio");
        if (c.deleteStatus != 0)
            fixture.watch.failRequest("DELETE", file, c.deleteStatus);
        if (c.listingStatus != 0)
            fixture.watch.failRequest("PROPFIND", "/personal/f", c.listingStatus);
        const size_t from = fixture.mark();
        auto task = Music::DeleteTask::create(fixture.session->sender(), c.path);
        EXPECT_EQ(task->perform(nullptr), c.status);
        EXPECT_EQ(task->error(), c.error);
        EXPECT_EQ(fixture.received(from), c.requests);
        EXPECT_EQ(fixture.watch.exists(file), c.held && c.deleteStatus != 0);
        fixture.watch.clearFaults();
        fixture.watch.remove(file);
    }
}

TEST_F(SyncTasksTest, CreatesAFolderWithItsParents) {
    auto create = Music::CreateFolderTask::create(fixture.session->sender(), "/personal/a/b");
    EXPECT_EQ(create->perform(nullptr), Task::Status::Success);
    EXPECT_TRUE(fixture.watch.exists("/personal/a/b"));
}

TEST_F(SyncTasksTest, UploadSendsTheEncodedTrackAndReportsItsProgress) {
    auto task = upload("/personal/f/k1.sbc", std::make_shared<BytesReader>("k1", bytesOf("k1", 200000)));
    ASSERT_EQ(task->progress().total, 200000u);
    EXPECT_EQ(task->contentKey(), "k1");

    std::vector<uint64_t> seen;
    EXPECT_EQ(task->perform([&seen](const MV::Progress& progress) {
        EXPECT_EQ(progress.total, 200000u);
        seen.push_back(progress.completed);
        return MV::CancellationResult::Continue;
    }),
              Task::Status::Success);
    EXPECT_EQ(task->error(), std::nullopt);
    EXPECT_EQ(task->value(), 200000u);
    EXPECT_TRUE(fixture.watch.fileContent("/personal/f/k1.sbc") == bytesOf("k1", 200000));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 200000u);
}

TEST_F(SyncTasksTest, AudioThatCannotBePreparedSendsNothing) {
    struct Case {
        const char* what;
        std::shared_ptr<BytesReader> reader;
        uint64_t total;
        Task::Status status;
        int error;
    } cases[] = {
        {"reader error", std::make_shared<BytesReader>("k", "abc", Analysis::PassThrough, Music::TrackReader::Unsupported),
         0, Task::Status::Failed, 7},
        {"analysis cancelled", std::make_shared<BytesReader>("k", "abc", Analysis::Cancelled), 3,
         Task::Status::Cancelled, 8},
        {"analysis failed", std::make_shared<BytesReader>("k", "abc", Analysis::Failed), 3, Task::Status::Failed, 7},
        {"no reader", nullptr, 0, Task::Status::Failed, 1},
    };
    for (const Case& c : cases) {
        const size_t from = fixture.mark();
        auto task = upload("/personal/f/k.sbc", c.reader);
        EXPECT_EQ(task->progress().total, c.total) << c.what;
        EXPECT_EQ(task->perform(nullptr), c.status) << c.what;
        EXPECT_EQ(task->error(), c.error) << c.what;
        EXPECT_EQ(task->value(), 0u) << c.what;
        EXPECT_EQ(fixture.received(from), Strings()) << c.what;
    }
}

TEST_F(SyncTasksTest, RefusedUploadIsFailedAndItsPartialFileRemoved) {
    fixture.watch.failRequest("PUT", "/personal/f/k.sbc", 403);
    const size_t from = fixture.mark();
    auto task = upload("/personal/f/k.sbc", std::make_shared<BytesReader>("k", bytesOf("k")));
    EXPECT_EQ(task->perform(nullptr), Task::Status::Failed);
    EXPECT_EQ(task->error(), 4);
    EXPECT_EQ(fixture.writes(from), (Strings{"PUT /personal/f/k.sbc", "DELETE /personal/f/k.sbc"}));
}

TEST_F(SyncTasksTest, CancelledUploadStillRemovesItsPartialFile) {
    const size_t from = fixture.mark();
    auto task = upload("/personal/f/k.sbc", std::make_shared<BytesReader>("k", bytesOf("k", 1 << 20)));
    const auto stopHalfWay = [](const MV::Progress& progress) {
        return progress.completed > progress.total / 2 ? MV::CancellationResult::Cancel
                                                       : MV::CancellationResult::Continue;
    };
    EXPECT_EQ(task->perform(stopHalfWay), Task::Status::Cancelled);
    EXPECT_EQ(task->error(), 8);
    // The removal goes out although the task's own check answers "cancel".
    const Strings writes = fixture.writes(from);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "DELETE /personal/f/k.sbc"), 1);
}

TEST_F(SyncTasksTest, LinkLostMidUploadIsSentAgainOrStopsThePlaylist) {
    fixture.watch.keepTruncatedPuts(true);
    fixture.watch.dropRequestMidBody("PUT", "/personal/f/k.sbc");
    const std::string bytes = bytesOf("k", 1 << 20);
    auto task = upload("/personal/f/k.sbc", std::make_shared<BytesReader>("k", bytes));
    const Task::Status status = task->perform(nullptr);
    if (status == Task::Status::Success) {
        // The sender took it for a lost connection and sent it again whole.
        EXPECT_TRUE(fixture.watch.fileContent("/personal/f/k.sbc") == bytes);
        return;
    }
    EXPECT_EQ(status, Task::Status::CommunicationFailure);
    ASSERT_TRUE(task->error());
    // A send error (6) removes the partial file; a lost connection (3)
    // cannot, and the plan never lists it.
    if (*task->error() == 6)
        EXPECT_FALSE(fixture.watch.exists("/personal/f/k.sbc"));
    else
        EXPECT_EQ(*task->error(), 3);
}

// The tracks after the running one are encoded while it is: the first
// track's encoding waits until the last one's has begun. Each prepared
// track's error is its own, at its turn, and sends nothing.
TEST_F(SyncTasksTest, TracksAreEncodedAheadAndTheirErrorsComeAtTheirTurn) {
    std::mutex mutex;
    std::condition_variable lastStarted;
    bool lastRead = false;
    std::optional<bool> overlapped;
    auto first = std::make_shared<BytesReader>("a", bytesOf("a", 200000));
    auto last = std::make_shared<BytesReader>("d", bytesOf("d", 200000));
    last->hook = [&](size_t) {
        std::lock_guard<std::mutex> lock(mutex);
        lastRead = true;
        lastStarted.notify_all();
    };
    first->hook = [&](size_t) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!overlapped)
            overlapped = lastStarted.wait_for(lock, std::chrono::seconds(20), [&] { return lastRead; });
    };
    const std::vector<std::shared_ptr<Music::UploadAudioDataTask>> uploads = {
        upload("/personal/f/a.sbc", first),
        upload("/personal/f/b.sbc", std::make_shared<BytesReader>("b", "abc", Analysis::Failed)),
        upload("/personal/f/c.sbc",
               std::make_shared<BytesReader>("c", "abc", Analysis::PassThrough, Music::TrackReader::Unsupported)),
        upload("/personal/f/d.sbc", last),
    };
    std::vector<MV::CompoundTask::Entry> entries;
    for (const auto& task : uploads)
        entries.push_back({task, false});
    const size_t from = fixture.mark();
    auto track = Music::SyncTrackTask::create(std::make_shared<Music::MergedTrack>(), entries);

    EXPECT_EQ(track->perform(nullptr), Task::Status::Success);
    EXPECT_EQ(overlapped, true);
    EXPECT_EQ(uploads[0]->state(), Task::State::Succeeded);
    EXPECT_EQ(uploads[1]->error(), 7);
    EXPECT_EQ(uploads[2]->error(), 7);
    EXPECT_EQ(uploads[3]->state(), Task::State::Succeeded);
    EXPECT_EQ(fixture.writes(from), (Strings{"PUT /personal/f/a.sbc", "PUT /personal/f/d.sbc"}));
    EXPECT_TRUE(fixture.watch.fileContent("/personal/f/d.sbc") == bytesOf("d", 200000));
}

// While a track uploads, the tracks after it are encoded ahead: as many at
// once as the machine runs, one fewer while the upload waits on its own
// track's encoding (which keeps a core to itself), each ended one replaced at
// once (not at the next turn), and no more long ones than what their
// encodings may hold in memory allows (each holds its first MiB there, the
// rest in a scratch file).
TEST_F(SyncTasksTest, TheEncodingsAheadAreToppedUpAsTheyEndAndBoundedInBytes) {
    struct Case {
        size_t size;
        // The tracks ahead hold their encoding until let go.
        bool held;
        // The first track's encoding looks at the window before it goes on;
        // otherwise its upload does, once its encoding ended.
        bool firstEncodes;
        size_t ahead;
    } cases[] = {{3000, true, true, Music::CompoundSyncTask::mostEncodingsBesideTheNext()},
                 {3000, true, false, Music::CompoundSyncTask::mostEncodingsAtOnce()},
                 {(1u << 20) + 1, false, true, size_t(Music::CompoundSyncTask::mostBytesHeldAhead >> 20)}};
    for (const Case& c : cases) {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<bool> begun(c.ahead + 3, false);
        bool letGo = false;
        bool firstLetGo = false;
        std::optional<bool> onlyTheWindowBegun;
        std::optional<bool> toppedUpBeforeTheNextTurn;
        const auto lookAtTheWindow = [&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (onlyTheWindowBegun)
                return;
            const auto windowBegun = [&] {
                return std::all_of(begun.begin() + 1, begun.begin() + 1 + c.ahead, [](bool b) { return b; });
            };
            const bool window = changed.wait_for(lock, std::chrono::seconds(20), windowBegun);
            onlyTheWindowBegun = window && !begun[c.ahead + 1];
            if (c.held) {
                firstLetGo = true;
                changed.notify_all();
                toppedUpBeforeTheNextTurn = changed.wait_for(lock, std::chrono::seconds(20), [&] {
                    return bool(begun[c.ahead + 1]);
                }) && !begun[c.ahead + 2];
            }
            letGo = true;
            changed.notify_all();
        };
        std::vector<std::shared_ptr<Music::UploadAudioDataTask>> uploads;
        std::vector<MV::CompoundTask::Entry> entries;
        for (size_t i = 0; i < begun.size(); ++i) {
            const std::string key = "t" + std::to_string(i);
            auto reader = std::make_shared<BytesReader>(key, bytesOf(key, c.size));
            reader->hook = [&, i](size_t) {
                std::unique_lock<std::mutex> lock(mutex);
                begun[i] = true;
                changed.notify_all();
                if (c.held)
                    changed.wait(lock, [&] { return letGo || (i == 1 && firstLetGo); });
            };
            if (i == 0) {
                reader->hook = [&](size_t) {
                    if (c.firstEncodes)
                        lookAtTheWindow();
                };
            }
            uploads.push_back(upload("/personal/f/" + key + ".sbc", reader));
            entries.push_back({uploads.back(), false});
        }
        auto track = Music::SyncTrackTask::create(std::make_shared<Music::MergedTrack>(), entries);
        const auto stopWithinTheFirst = [&](const MV::Progress& progress) {
            if (progress.completed == 0)
                return MV::CancellationResult::Continue;
            lookAtTheWindow();
            return MV::CancellationResult::Cancel;
        };

        EXPECT_EQ(track->perform(stopWithinTheFirst), Task::Status::Cancelled) << c.size;
        EXPECT_EQ(onlyTheWindowBegun, true) << c.size << " " << c.firstEncodes;
        if (c.held) {
            EXPECT_EQ(toppedUpBeforeTheNextTurn, true) << c.firstEncodes;
        }
    }
}

// A cancellation stops the encodings running ahead, whether they wait on a
// full buffer (a track of unknown size, which has no scratch file) or are
// still analysing, and the run returns with them joined.
TEST_F(SyncTasksTest, CancellationStopsTheEncodingsAheadAndSendsNothingOfThem) {
    const size_t bigSize = 16 << 20;
    std::atomic<size_t> bigRead{0};
    auto big = std::make_shared<BytesReader>("b", bytesOf("b", bigSize));
    big->sized = false;
    big->hook = [&bigRead](size_t read) { bigRead = read; };
    auto first = upload("/personal/f/a.sbc", std::make_shared<BytesReader>("a", bytesOf("a", 1 << 20)));
    auto second = upload("/personal/f/b.sbc", big);
    auto third = upload("/personal/f/c.sbc", std::make_shared<BytesReader>("c", "abc", Analysis::UntilCancelled));
    const size_t from = fixture.mark();
    auto track = Music::SyncTrackTask::create(std::make_shared<Music::MergedTrack>(),
                                              {{first, false}, {second, false}, {third, false}});
    const auto stopHalfWayThroughTheFirst = [](const MV::Progress& progress) {
        return progress.completed > (1u << 19) ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    };

    EXPECT_EQ(track->perform(stopHalfWayThroughTheFirst), Task::Status::Cancelled);
    EXPECT_EQ(first->error(), 8);
    EXPECT_EQ(second->state(), Task::State::NotStarted);
    EXPECT_EQ(third->state(), Task::State::NotStarted);
    EXPECT_LT(bigRead.load(), bigSize);

    // Only the first track reached the watch (its aborted PUT and removal,
    // logged in either order). The session's heartbeat, which asks about the
    // music folder whenever the session has been idle for a while, may come
    // in between on a slow machine.
    const Strings requests = fixture.received(from);
    const auto aboutTheFirst = [](const std::string& request) {
        return request.find(" /personal/f/a.sbc") != std::string::npos || request == "HEAD /personal";
    };
    EXPECT_TRUE(std::all_of(requests.begin(), requests.end(), aboutTheFirst)) << testing::PrintToString(requests);
}

// A turn that waits on its own analysis stops as soon as it is cancelled,
// and sends nothing.
TEST_F(SyncTasksTest, CancellationStopsATurnThatWaitsOnItsOwnAnalysis) {
    const size_t from = fixture.mark();
    auto waiting = upload("/personal/f/w.sbc", std::make_shared<BytesReader>("w", "abc", Analysis::UntilCancelled));
    EXPECT_EQ(waiting->perform([](const MV::Progress&) { return MV::CancellationResult::Cancel; }),
              Task::Status::Cancelled);
    EXPECT_EQ(waiting->error(), 8);
    EXPECT_EQ(fixture.writes(from), Strings());
}

// A cancellation tells every encoding ahead to stop before it waits for any
// of them: each analysis, once it sees its cancellation, goes on only when
// all the others have seen theirs, which a stop-and-join of one after the
// other never lets happen.
TEST_F(SyncTasksTest, CancellationStopsAllTheEncodingsAheadBeforeJoiningOne) {
    const size_t ahead = std::min<size_t>(3, Music::CompoundSyncTask::mostEncodingsBesideTheNext());
    std::mutex mutex;
    std::condition_variable changed;
    size_t stopped = 0;
    std::vector<bool> sawAllStopped;
    std::vector<MV::CompoundTask::Entry> entries = {
        {upload("/personal/f/a.sbc", std::make_shared<BytesReader>("a", bytesOf("a", 1 << 20))), false}};
    for (size_t i = 0; i < ahead; ++i) {
        const std::string key = "u" + std::to_string(i);
        auto reader = std::make_shared<BytesReader>(key, "abc", Analysis::UntilCancelled);
        reader->cancelled = [&] {
            std::unique_lock<std::mutex> lock(mutex);
            ++stopped;
            changed.notify_all();
            sawAllStopped.push_back(changed.wait_for(lock, std::chrono::seconds(10), [&] { return stopped == ahead; }));
        };
        entries.push_back({upload("/personal/f/" + key + ".sbc", reader), false});
    }
    auto track = Music::SyncTrackTask::create(std::make_shared<Music::MergedTrack>(), entries);
    const auto stopWithinTheFirst = [](const MV::Progress& progress) {
        return progress.completed > 0 ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    };

    EXPECT_EQ(track->perform(stopWithinTheFirst), Task::Status::Cancelled);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(sawAllStopped, std::vector<bool>(ahead, true));
}

TEST_F(SyncTasksTest, CompoundSyncTaskAnswersTheErrorThatStoppedIt) {
    fixture.watch.failRequest("PUT", "/personal/f/a.sbc", 403);
    auto failing = upload("/personal/f/a.sbc", std::make_shared<BytesReader>("a", bytesOf("a")));
    auto stopped = Music::SyncTrackTask::create(std::make_shared<Music::MergedTrack>(),
                                                {{Music::ErrorTask::create(5), false}, {failing, true}});
    EXPECT_EQ(stopped->perform(nullptr), Task::Status::Failed);
    EXPECT_EQ(stopped->error(), 4);

    auto cancelled = Music::SyncTrackTask::create(
        std::make_shared<Music::MergedTrack>(),
        {{upload("/personal/f/b.sbc", std::make_shared<BytesReader>("b", "abc", Analysis::Cancelled)), true}});
    EXPECT_EQ(cancelled->perform(nullptr), Task::Status::Cancelled);
    EXPECT_EQ(cancelled->error(), std::nullopt);

    EXPECT_EQ(Music::SyncTrackTask::create(nullptr, {}), nullptr);
}

}  // namespace
