#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// What one finished child process cost, its own children included.
struct ProcessCost {
    bool succeeded = false;  // started, and exited with status 0
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system
    long peakKiB = 0;       // the largest resident set of the process or a child it waited for
};

// Runs the program (looked up on PATH) with an empty standard input, its
// standard output into the file and its error output into the other, and
// waits for it. The wall time runs from just before the start to the reaping.
ProcessCost runProcess(const std::vector<std::string>& argv, const std::string& outputFile = "/dev/null",
                       const std::string& errorFile = "/dev/null");

// Several processes one after the other, their costs added up (the peak is
// the largest); a failure stops the sequence.
ProcessCost runProcesses(const std::vector<std::vector<std::string>>& commands);

// Several processes at the same time: the wall time from the first start to
// the last exit, their CPU added up, the largest peak; succeeded when all did.
ProcessCost runProcessesAtOnce(const std::vector<std::vector<std::string>>& commands);

// A new folder of the system's temporary folder, which MOVARO_ROOT then
// names, so that a run keeps its settings and files to itself; empty when it
// cannot be made.
std::string makeRoot(const std::string& name);

double median(std::vector<double> values);

// Runs the two sides rounds times, in turns that alternate which goes first
// (first, second; second, first; ...), so that a change in the shared
// machine's load meets both sides alike.
void alternate(int rounds, const std::function<void()>& first, const std::function<void()>& second);

// The resident memory of this process now, and the bytes its heap holds in
// live allocations (what a heap profiler would count as live).
long residentKiB();
long liveHeapKiB();

// "median 0.83, spread 0.79-0.90": the median and the range of the values.
std::string medianAndSpread(const std::vector<double>& values);

// The ratio of each pair of values, as far as both lists go.
std::vector<double> ratiosOf(const std::vector<double>& numerators, const std::vector<double>& denominators);

// Tones of their own pitch (the base pitch plus the step for each further
// tone) with some noise, in MP3, made with ffmpeg: the folder's
// <stem><n>.mp3 files, or none when one could not be made.
std::vector<std::string> makeToneTracks(const std::string& folder, const std::string& stem, int count, int seconds,
                                        int pitchStep);

}  // namespace bench
