#include "toolkit/BlockOperation.h"
#include "toolkit/OperationQueue.h"
#include "toolkit/SimpleRunLoop.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Waits until a job posted from another thread has run.
class Signal {
public:
    void raise() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            raised_ = true;
        }
        condition_.notify_one();
    }
    void waitAndReset() {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return raised_; });
        raised_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool raised_ = false;
};

// Every benchmark is repeated and reported as the median of its repetitions
// with the smallest and largest for the spread: one slow repetition on the
// shared machine must not move the figure, as it moves a mean.
void withSpread(benchmark::internal::Benchmark* benchmark, int repetitions) {
    benchmark->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Shows the median, min and max of the repetitions, not their mean, standard
// deviation or variation.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    MedianReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        static const std::set<std::string> hidden = {"mean", "stddev", "cv"};
        std::vector<Run> shown;
        for (const Run& run : runs)
            if (run.run_type != Run::RT_Aggregate || hidden.count(run.aggregate_name) == 0)
                shown.push_back(run);
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }
};

// From a post to an idle loop until its job has run: the loop thread sleeps on
// a condition, so this is a wake-up, not a polling interval. One post per
// repetition.
void BM_RunLoopPostToIdleLoop(benchmark::State& state) {
    auto loop = MV::SimpleRunLoop::create();
    Signal done;
    for (auto _ : state) {
        const auto posted = std::chrono::steady_clock::now();
        loop->post([&done] { done.raise(); });
        done.waitAndReset();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - posted).count());
    }
}
BENCHMARK(BM_RunLoopPostToIdleLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
    withSpread(b, 200);
});

// Operations taken back to back by a busy worker: each adds the next, so the
// worker never reaches its idle sleep. The wait for an idle worker to notice
// the first operation is left out of the timing.
void BM_OperationQueueBusyWorker(benchmark::State& state) {
    OperationQueue queue;
    queue.setWorkerCount(1);
    queue.start();
    Signal started;
    Signal go;
    Signal done;
    const int chain = static_cast<int>(state.range(0));
    int left = 0;
    std::function<void()> next = [&] {
        if (--left > 0)
            queue.addOperation(BlockOperation::create(next));
        else
            done.raise();
    };
    for (auto _ : state) {
        state.PauseTiming();
        left = chain;
        queue.addOperation(BlockOperation::create([&] {
            started.raise();
            go.waitAndReset();
            next();
        }));
        started.waitAndReset();
        state.ResumeTiming();
        go.raise();
        done.waitAndReset();
    }
    state.SetItemsProcessed(state.iterations() * chain);
}
BENCHMARK(BM_OperationQueueBusyWorker)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply([](auto* b) { withSpread(b, 15); });

// From adding an operation to an idle queue until the operation starts: the
// worker has finished its previous one and gone to its idle wait, from which
// the addition has to wake it. One start per repetition.
void BM_OperationQueueIdleWorkerStart(benchmark::State& state) {
    OperationQueue queue;
    queue.setWorkerCount(1);
    queue.start();
    Signal started;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto added = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point began;
        queue.addOperation(BlockOperation::create([&] {
            began = std::chrono::steady_clock::now();
            started.raise();
        }));
        started.waitAndReset();
        state.SetIterationTime(std::chrono::duration<double>(began - added).count());
    }
}
BENCHMARK(BM_OperationQueueIdleWorkerStart)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply([](auto* b) { withSpread(b, 40); });

// A queue's stop once a burst of work has needed all its workers at once
// (each operation waits until every one has started): the program's queues
// end this way at exit. One stop per repetition.
void BM_OperationQueueStopAfterBurst(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        OperationQueue queue;
        queue.setWorkerCount(workers);
        queue.start();
        std::mutex mutex;
        std::condition_variable allInside;
        int inside = 0;
        for (int i = 0; i < workers; ++i) {
            queue.addOperation(BlockOperation::create([&] {
                std::unique_lock<std::mutex> lock(mutex);
                if (++inside == workers)
                    allInside.notify_all();
                allInside.wait(lock, [&] { return inside == workers; });
            }));
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            allInside.wait(lock, [&] { return inside == workers; });
        }
        // Every worker back in its idle wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto stopping = std::chrono::steady_clock::now();
        queue.stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count());
    }
}
BENCHMARK(BM_OperationQueueStopAfterBurst)
    ->Arg(50)
    ->Arg(140)  // what the program's queues together allow
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply([](auto* b) { withSpread(b, 15); });

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
