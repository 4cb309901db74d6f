/*
 * Runs child programs and measures what they cost, and supplies the small statistics and test
 * inputs that benchmarks build on. Each child goes through runProcess, which spawns it, reaps it
 * and reads its resource usage; the sequential and the concurrent runner only combine the costs it
 * returns, and the tone maker uses it to call ffmpeg. Failures come back as values, a cost not
 * marked succeeded or an empty string or list, so callers have to check them. The functions share
 * no variables, but makeRoot changes the process's environment, which children spawned afterwards
 * inherit.
 */
#include "bench/support/BenchSupport.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace bench {

ProcessCost runProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                       const std::string& errorFile) {
    // The pointers refer to the strings in argv, which must outlive the spawn. The list needs at
    // least the program's name, since args[0] is what gets looked up, and the closing null ends it
    // for the child.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProcessCost cost;
    // A steady clock, so that an adjustment of the system time during the run cannot distort the
    // measured time.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A cost returned here or after a failed wait keeps its defaults: not succeeded, with zero
    // times and peak.
    if (spawned != 0)
        return cost;
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also hands over the usage of just this child;
    // getrusage would lump together all children reaped so far.
    if (::wait4(pid, &status, 0, &usage) != pid)
        return cost;
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // Linux reports ru_maxrss in KiB already, so no conversion is needed.
    cost.peakKiB = usage.ru_maxrss;
    // A child killed by a signal has no exit status, so WIFEXITED has to be checked first.
    cost.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

ProcessCost runProcesses(const std::vector<std::vector<std::string>>& commands) {
    ProcessCost total;
    // An empty list of commands therefore counts as a success that cost nothing.
    total.succeeded = true;
    for (const std::vector<std::string>& command : commands) {
        const ProcessCost cost = runProcess(command);
        // The cost is added before the check, so the total includes the command that failed but
        // none after it.
        total.wallSeconds += cost.wallSeconds;
        total.cpuSeconds += cost.cpuSeconds;
        total.peakKiB = std::max(total.peakKiB, cost.peakKiB);
        if (!cost.succeeded) {
            total.succeeded = false;
            break;
        }
    }
    return total;
}

ProcessCost runProcessesAtOnce(const std::vector<std::vector<std::string>>& commands) {
    // Sized before the threads start, so that each one writes only its own element and nothing
    // reallocates beneath them; no lock is needed.
    std::vector<ProcessCost> costs(commands.size());
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> waiters;
        // One thread for each command, as runProcess blocks until its child is reaped. The index
        // is captured by value because the loop goes on changing it.
        for (size_t i = 0; i < commands.size(); ++i)
            waiters.emplace_back([&costs, &commands, i] { costs[i] = runProcess(commands[i]); });
        for (std::thread& waiter : waiters)
            waiter.join();
    }
    ProcessCost total;
    // Measured around the whole group, not summed: two children of 3 s side by side give about 3 s
    // here, while their CPU times still add up.
    total.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total.succeeded = true;
    for (const ProcessCost& cost : costs) {
        total.cpuSeconds += cost.cpuSeconds;
        total.peakKiB = std::max(total.peakKiB, cost.peakKiB);
        total.succeeded = total.succeeded && cost.succeeded;
    }
    return total;
}

std::string makeRoot(const std::string& name) {
    std::string root = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so root holds the real folder name
    // afterwards.
    if (!::mkdtemp(root.data()))
        return std::string();
    ::setenv("MOVARO_ROOT", root.c_str(), 1);
    return root;
}

// Takes a copy because it sorts. For 4, 1, 3, 2 the middle index is 2 and the result (2 + 3) / 2 =
// 2.5; for three values it is the one at index 1. No values give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void alternate(int rounds, const std::function<void()>& first, const std::function<void()>& second) {
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            first();
            second();
        } else {
            second();
            first();
        }
    }
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    // Both fields count pages, and the total size is read only to get to the resident one. With
    // 4096-byte pages, 2560 resident pages make 10240 KiB.
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long liveHeapKiB() {
    const struct mallinfo2 info = ::mallinfo2();
    // glibc counts large blocks that it maps on their own in hblkhd, apart from the arenas'
    // uordblks, so both are needed.
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

std::string medianAndSpread(const std::vector<double>& values) {
    if (values.empty())
        return "no values";
    char text[96];
    std::snprintf(text, sizeof(text), "median %.2f, spread %.2f-%.2f", median(values),
                  *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    return text;
}

std::vector<double> ratiosOf(const std::vector<double>& numerators, const std::vector<double>& denominators) {
    std::vector<double> ratios;
    for (size_t i = 0; i < numerators.size() && i < denominators.size(); ++i)
        ratios.push_back(numerators[i] / denominators[i]);
    return ratios;
}

std::vector<std::string> makeToneTracks(const std::string& folder, const std::string& stem, int count, int seconds,
                                        int pitchStep) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    const std::string length = std::to_string(seconds);
    for (int i = 0; i < count; ++i) {
        // Track i sounds at 200 + pitchStep * i Hz: with a step of 7, track 3 is at 221 Hz. An
        // existing file of that name is overwritten because of -y.
        const std::string path = folder + "/" + stem + std::to_string(i) + ".mp3";
        const bool made =
            runProcess({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "sine=f=" + std::to_string(200 + pitchStep * i) + ":sample_rate=44100:d=" + length, "-f",
                        "lavfi", "-i", "anoisesrc=c=pink:a=0.1:r=44100:d=" + length, "-filter_complex",
                        "amix=inputs=2,aformat=channel_layouts=stereo", "-c:a", "libmp3lame", "-b:a", "128k", path})
                .succeeded;
        if (!made)
            return {};
        files.push_back(path);
    }
    return files;
}

}  // namespace bench
