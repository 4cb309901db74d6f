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
#include <memory>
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

TEST_F(SyncTasksTest, DeletesRefuseTheRootAndTakeAMissingFileForDeleted) {
    struct Case {
        std::string path;
        bool recursive;
        Task::Status status;
        std::optional<int> error;
        Strings requests;
    } cases[] = {
        {"", false, Task::Status::Failed, 1, {}},
        {"/", true, Task::Status::Failed, 1, {}},
        {"/personal/gone.sbc", false, Task::Status::Success, std::nullopt, {"DELETE /personal/gone.sbc"}},
    };
    for (const Case& c : cases) {
        const size_t from = fixture.mark();
        auto task = Music::DeleteTask::create(fixture.session->sender(), c.path, c.recursive);
        EXPECT_EQ(task->perform(nullptr), c.status) << c.path;
        EXPECT_EQ(task->error(), c.error) << c.path;
        EXPECT_EQ(fixture.received(from), c.requests) << c.path;
    }
}

TEST_F(SyncTasksTest, FolderAndTreeWorkOnTheWatch) {
    auto create = Music::CreateFolderTask::create(fixture.session->sender(), "/personal/a/b");
    EXPECT_EQ(create->perform(nullptr), Task::Status::Success);
    fixture.watch.addFile("/personal/a/b/x.sbc", "x");
    EXPECT_TRUE(fixture.watch.exists("/personal/a/b"));

    auto tree = Music::DeleteTask::create(fixture.session->sender(), "/personal/a", true);
    EXPECT_EQ(tree->perform(nullptr), Task::Status::Success);
    EXPECT_FALSE(fixture.watch.exists("/personal/a"));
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
