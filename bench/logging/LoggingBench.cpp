// What logging costs while the sync service is not running.
//
// First, a track search over many files, which logs an Info line for each:
// its own time with the service down against the same search with the stand-in
// service up (a process of its own that takes the lines), in alternated
// rounds. Then the exit of a short-lived process that logged without the
// service: the time from the end of its work to its end. It ends with the
// down / up time ratio, its median over the rounds and its spread.
//
//   logging_bench [files] [rounds]
//   logging_bench --log-and-exit <descriptor>
//
// Defaults: 20,000 files in 200 folders, 5 rounds. Build it in Release for
// meaningful figures.

#include "bench/support/BenchSupport.h"
#include "music/library/MVSearchTracksOperation.h"
#include "servicelink/PipeClientLogger.h"
#include "settings/Settings.h"
#include "tests/peers/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The short-lived process: log as a hand-off from the command line would,
// tell the parent that the work is done, and end.
int logAndExit(int descriptor) {
    Settings::instance();
    for (int i = 0; i < 100; ++i)
        logInfoFormat("[LoggingBench] line %d", i);
    const char done = 1;
    const bool told = ::write(descriptor, &done, 1) == 1;
    ::close(descriptor);
    return told ? 0 : 1;
}

// From the child's word that its work is done until it is reaped, in ms.
double exitDelay(const std::string& self) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{self, "--log-and-exit", "3"};
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char done = 0;
    const bool told = spawned == 0 && ::read(fds[0], &done, 1) == 1;
    const Clock::time_point workDone = Clock::now();
    ::close(fds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !told || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return seconds(workDone) * 1000;
}

// The whole search on this thread, as a queue worker would run it; the time
// in seconds, or -1 when it found a wrong number of tracks.
double search(const std::string& folder, size_t expected) {
    size_t found = 0;
    auto operation = MVSearchTracksOperation::create("bench", {folder});
    operation->setTracksFoundCallback(
        [&found](const std::shared_ptr<Operation>&, const std::vector<Music::LocalTrackInfo>& tracks) {
            found += tracks.size();
        });
    const Clock::time_point start = Clock::now();
    operation->execute();
    const double elapsed = seconds(start);
    return found == expected ? elapsed : -1;
}

// Starts the stand-in service and waits until the logger reaches it.
bool startService(testpeers::ChildProcess& service, const std::string& root) {
    if (!service.start({FAKE_SYNC_SERVICE, Settings::instance().getPipeName()}, root + "/service.log"))
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        logInfo("[LoggingBench] reaching the service");
        if (PipeClientLogger::instance().isConnected())
            return true;
        ::usleep(20000);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines take the route to the pipe logger, as in the program.
    PipeClientLogger::install();
    if (argc == 3 && std::strcmp(argv[1], "--log-and-exit") == 0)
        return logAndExit(std::atoi(argv[2]));

    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    const std::string root = bench::makeRoot("logging-bench");
    if (root.empty())
        return 1;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    std::vector<double> delays;
    for (int run = 0; run < 20; ++run)
        delays.push_back(exitDelay(self));
    std::printf("exit of a process that logged without the service, ms after its work: %s\n",
                bench::medianAndSpread(delays).c_str());

    const std::string music = root + "/Music";
    for (int i = 0; i < files; ++i) {
        const std::string folder = music + "/album" + std::to_string(i / 100);
        if (i % 100 == 0)
            std::filesystem::create_directories(folder);
        std::ofstream(folder + "/track" + std::to_string(i) + ".mp3");
    }

    // The failure text of each connection attempt goes to a file of its own.
    const int savedError = ::dup(2);
    const int errorFile = ::open((root + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(errorFile, 2);
    ::close(errorFile);

    std::printf("track search over %d files, %d alternated rounds\n", files, rounds);
    std::vector<double> ratios;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        const double down = search(music, static_cast<size_t>(files));
        testpeers::ChildProcess service;
        const double up = startService(service, root) ? search(music, static_cast<size_t>(files)) : -1;
        service.stop();
        failed = down < 0 || up < 0;
        if (!failed) {
            std::printf("  round %d: service down %.3f s, up %.3f s, ratio %.2f\n", round + 1, down, up, down / up);
            ratios.push_back(down / up);
        }
    }
    ::dup2(savedError, 2);
    ::close(savedError);

    size_t errorLines = 0;
    std::ifstream errors(root + "/stderr.log");
    for (std::string line; std::getline(errors, line);)
        ++errorLines;
    std::filesystem::remove_all(root);
    if (failed) {
        std::fprintf(stderr, "a search failed or the service did not start\n");
        return 1;
    }
    std::printf("lines on the error stream during the searches: %zu\n", errorLines);
    std::printf("track search time ratio, service down / service up: %s\n", bench::medianAndSpread(ratios).c_str());
    return 0;
}
