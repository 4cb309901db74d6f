// What a web API reply of a megabyte costs on its way to the log, on the
// shapes that made it slow: nested arrays whose indented text runs to
// gigabytes, and lines that make a pattern search backtrack over each line
// for every "psk" in it. Each reports the size of its log text, which the
// line's bound holds at 64 KiB whatever the reply.
//
//   log_line_bench
//
// Build it in Release for meaningful figures.

#include "site/SiteTextHelpers.h"
#include "toolkit/LogMask.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t kReplySize = 1 << 20;

// 999 nested arrays around numbers up to a megabyte: each number stands on a
// line of its own indented by nearly three thousand spaces.
std::string nestedArrays() {
    const int depth = 999;
    std::string json(depth, '[');
    while (json.size() < kReplySize - depth - 2)
        json += "0,";
    return json + "0" + std::string(depth, ']');
}

std::string repeated(const std::string& piece) {
    std::string text = "head\n";
    while (text.size() < kReplySize)
        text += piece;
    return text + "\n";
}

void replyLogLine(benchmark::State& state, const std::string& body) {
    std::size_t logged = 0;
    for (auto _ : state) {
        const std::string line = replyForLog(body);
        logged = line.size();
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["logged_bytes"] = static_cast<double>(logged);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_NestedArraysReply(benchmark::State& state) {
    static const std::string body = nestedArrays();
    replyLogLine(state, body);
}
BENCHMARK(BM_NestedArraysReply)->Unit(benchmark::kMillisecond);

void BM_KeyMaskOnPskRuns(benchmark::State& state) {
    static const std::string text = repeated("\"psk\"\t=\t");
    std::size_t masked = 0;
    for (auto _ : state) {
        const std::string line = MV::hidePskInLog(text);
        masked = line.size();
        benchmark::DoNotOptimize(line.data());
    }
    state.counters["masked_bytes"] = static_cast<double>(masked);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_KeyMaskOnPskRuns)->Unit(benchmark::kMillisecond);

void BM_PskRunsReply(benchmark::State& state) {
    static const std::string body = repeated("\"psk\"=\"a");
    replyLogLine(state, body);
}
BENCHMARK(BM_PskRunsReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
