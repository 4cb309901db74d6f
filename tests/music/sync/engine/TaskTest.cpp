/*
 * Checks how a task runs once and keeps its outcome, and how a compound task runs its entries in
 * order and joins them into one. Scripted tasks return whatever outcome or progress a test wants,
 * a recording compound notes the hooks around each entry, and Seen collects the progress that
 * reaches the caller. Progress travels up from the sub-task through the compound to the caller,
 * and the caller's answer to continue or cancel travels back down the same way.
 */
#include "music/sync/engine/CompoundTask.h"
#include "music/sync/engine/Task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using MV::CancellationResult;
using MV::CompoundTask;
using MV::Progress;
using MV::ProgressCallback;
using MV::Task;
using Status = Task::Status;
using State = Task::State;

// A task whose work the test writes.
class ScriptedTask : public Task {
public:
    using Work = std::function<Status(const ProgressCallback&)>;

    ScriptedTask(uint64_t total, Work work) : Task(total), work_(std::move(work)) {}

    int runs = 0;
    int afterRuns = 0;

protected:
    // Without work the task succeeds and reports no progress of its own.
    Status run(const ProgressCallback& progress) override {
        ++runs;
        return work_ ? work_(progress) : Status::Success;
    }
    void afterRun() override { ++afterRuns; }

private:
    Work work_;
};

std::shared_ptr<ScriptedTask> task(uint64_t total, ScriptedTask::Work work = nullptr) {
    return std::make_shared<ScriptedTask>(total, std::move(work));
}

// Ends at once with the given status and ignores the progress callback.
ScriptedTask::Work ending(Status status) {
    return [status](const ProgressCallback&) { return status; };
}

// Records the hooks in order as "started 0", "finished 0", "failed 0".
class RecordingCompound : public CompoundTask {
public:
    using CompoundTask::CompoundTask;
    std::vector<std::string> hooks;

protected:
    void taskStarted(const Entry& entry) override { hooks.push_back("started " + name(entry)); }
    void taskFinished(const Entry& entry) override { hooks.push_back("finished " + name(entry)); }
    void taskFailed(const Entry& entry) override { hooks.push_back("failed " + name(entry)); }

private:
    // Names an entry by its position, found by comparing task pointers, so the expected hooks can
    // be written as plain numbers.
    std::string name(const Entry& entry) const {
        for (size_t i = 0; i < entries().size(); ++i) {
            if (entries()[i].task == entry.task)
                return std::to_string(i);
        }
        return "?";
    }
};

struct Seen {
    std::vector<std::pair<uint64_t, uint64_t>> reports;  // total, completed

    // The returned function writes into this object, which must therefore outlive the task that
    // reports to it.
    ProgressCallback callback(CancellationResult answer = CancellationResult::Continue) {
        return [this, answer](const Progress& progress) {
            reports.emplace_back(progress.total, progress.completed);
            return answer;
        };
    }
};

TEST(TaskTest, ProgressIsMappedIntoEachSubTasksRangeAndNeverGoesDown) {
    Seen seen;
    // Reports nothing itself, yet its 100 units count as done once it ends: the second task's
    // range starts at 100 and reaches to 400.
    auto first = task(100);
    auto second = task(300, [&](const ProgressCallback& progress) {
        // 150 of its own 300, after the 100 of the first task, makes 250 of 400.
        progress(Progress{300, 150});
        EXPECT_EQ(seen.reports.back(), std::make_pair(uint64_t(400), uint64_t(250)));
        // Would map to 100 + 50 = 150, below the 250 already reported.
        progress(Progress{300, 50});  // lower: still 250
        EXPECT_EQ(seen.reports.back().second, 250u);
        progress(Progress{300, 9000});  // above its own total: the end of its range
        EXPECT_EQ(seen.reports.back().second, 400u);
        // Added to 100 in 64 bits this would come out as 99; it must be cut to the task's own 300
        // before the sum.
        progress(Progress{300, UINT64_MAX});  // would wrap around
        EXPECT_EQ(seen.reports.back().second, 400u);
        return Status::Success;
    });
    // The null entry is passed over: it adds nothing to the total, and its stop-on-failure mark
    // ends nothing.
    auto compound = std::make_shared<CompoundTask>(
        std::vector<CompoundTask::Entry>{{first, false}, {nullptr, true}, {second, false}});
    EXPECT_EQ(compound->progress().total, 400u);

    EXPECT_EQ(compound->perform(seen.callback()), Status::Success);
    EXPECT_EQ(compound->state(), State::Succeeded);
    EXPECT_EQ(compound->progress().completed, 400u);
    ASSERT_FALSE(seen.reports.empty());
    // The caller hears of zero progress first, before any sub-task has moved.
    EXPECT_EQ(seen.reports.front(), std::make_pair(uint64_t(400), uint64_t(0)));
    EXPECT_EQ(seen.reports.back(), std::make_pair(uint64_t(400), uint64_t(400)));
    for (size_t i = 1; i < seen.reports.size(); ++i)
        EXPECT_GE(seen.reports[i].second, seen.reports[i - 1].second);
}

TEST(TaskTest, CompoundWithoutTasksSucceedsAtOnce) {
    auto empty = std::make_shared<CompoundTask>(std::vector<CompoundTask::Entry>{});
    auto holes = std::make_shared<CompoundTask>(std::vector<CompoundTask::Entry>{{nullptr, true}});
    for (const auto& compound : {empty, holes}) {
        EXPECT_EQ(compound->progress().total, 0u);
        // A null callback is allowed, here and in the tests below.
        EXPECT_EQ(compound->perform(nullptr), Status::Success);
    }
}

// A plain failure ends the compound only where its entry says so; otherwise the next entry runs
// and the whole still succeeds. A communication failure ends it even without that mark, and a
// cancellation ends it as well. The finished hook comes after every outcome, while the failed hook
// follows only where a failure ends the compound, so not after a cancellation.
TEST(TaskTest, SubTaskOutcomeDecidesWhetherTheCompoundGoesOn) {
    struct Case {
        Status sub;
        bool stopOnFailure;
        Status expected;
        std::vector<std::string> hooks;
        bool nextRuns;
    } cases[] = {
        {Status::Failed, false, Status::Success, {"started 0", "finished 0", "started 1", "finished 1"}, true},
        {Status::Failed, true, Status::Failed, {"started 0", "finished 0", "failed 0"}, false},
        {Status::CommunicationFailure, false, Status::CommunicationFailure,
         {"started 0", "finished 0", "failed 0"}, false},
        {Status::Cancelled, true, Status::Cancelled, {"started 0", "finished 0"}, false},
    };
    for (const Case& c : cases) {
        auto next = task(1);
        auto compound = std::make_shared<RecordingCompound>(
            std::vector<CompoundTask::Entry>{{task(1, ending(c.sub)), c.stopOnFailure}, {next, false}});
        EXPECT_EQ(compound->perform(nullptr), c.expected) << int(c.sub);
        EXPECT_EQ(compound->hooks, c.hooks) << int(c.sub);
        EXPECT_EQ(next->runs, c.nextRuns ? 1 : 0) << int(c.sub);
        if (!c.nextRuns) {
            // An entry that was not reached is left untouched, not marked as cancelled or failed.
            EXPECT_EQ(next->state(), State::NotStarted);
        }
    }
}

TEST(TaskTest, CallerCancellationReachesTheSubTask) {
    Seen seen;
    // Starts as Continue, so finding Cancel afterwards proves that the sub-task ran and got the
    // caller's answer.
    CancellationResult heard = CancellationResult::Continue;
    auto sub = task(10, [&](const ProgressCallback& progress) {
        heard = progress(Progress{10, 5});
        return heard == CancellationResult::Cancel ? Status::Cancelled : Status::Success;
    });
    auto compound = std::make_shared<CompoundTask>(std::vector<CompoundTask::Entry>{{sub, false}});
    EXPECT_EQ(compound->perform(seen.callback(CancellationResult::Cancel)), Status::Cancelled);
    EXPECT_EQ(heard, CancellationResult::Cancel);
    EXPECT_EQ(compound->state(), State::Cancelled);
}

// The stored state keeps less than the first status did: both kinds of failure end as
// State::Failed. A repeated perform() therefore answers CommunicationFailure even where the first
// answer was a plain Failed. The work and afterRun() are not run again.
TEST(TaskTest, PerformingAgainAnswersTheStoredOutcome) {
    struct Case {
        Status first;
        State state;
        Status again;
    } cases[] = {
        {Status::Success, State::Succeeded, Status::Success},
        {Status::Failed, State::Failed, Status::CommunicationFailure},
        {Status::CommunicationFailure, State::Failed, Status::CommunicationFailure},
        {Status::Cancelled, State::Cancelled, Status::Cancelled},
    };
    for (const Case& c : cases) {
        auto t = task(5, ending(c.first));
        EXPECT_EQ(t->perform(nullptr), c.first);
        EXPECT_EQ(t->state(), c.state);
        EXPECT_EQ(t->afterRuns, 1);
        EXPECT_EQ(t->perform(nullptr), c.again);
        EXPECT_EQ(t->runs, 1);
        // A task that has ended answers Cancel to further progress, even after a success and
        // without a callback to ask.
        EXPECT_EQ(t->reportProgress(nullptr, 1), CancellationResult::Cancel);
    }
}

TEST(TaskTest, CallbacksAreTakenOnlyInTimeAndDroppedAtTheEnd) {
    // Its use count shows which callbacks are still alive: this pointer and the copies in the two
    // callbacks make 3, and 1 is left when the task has dropped both.
    auto held = std::make_shared<int>(0);
    std::vector<std::string> calls;
    // Declared ahead of the task so that the work can refer to it. The work captures it by
    // reference; a copy held inside the task would keep the task alive forever.
    std::shared_ptr<ScriptedTask> t;
    t = task(5, [&](const ProgressCallback&) {
        // Set while the task is already running, so it is too late and never called.
        t->setStartCallback([&] { calls.push_back("late start"); });
        return Status::Success;
    });
    t->setStartCallback([&calls, held] { calls.push_back("start"); });
    t->setCompletionCallback([&calls, held] { calls.push_back("completion"); });
    EXPECT_EQ(held.use_count(), 3);

    t->perform(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "completion"}));
    EXPECT_EQ(held.use_count(), 1);

    t->setCompletionCallback([&] { calls.push_back("late completion"); });
    t->perform(nullptr);
    // Neither the late completion callback nor the second perform() adds a call.
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
