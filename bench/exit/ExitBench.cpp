// How long the program takes to end once the session asks it to (SIGTERM),
// against a bare web view on the same page (bare_web_view), each started on
// the same X server, settled on its page and then stopped, in alternated
// rounds: the time from the signal to the process being reaped, and the
// processor time the process and its engine processes spent meanwhile (less
// moved by a busy machine than the wall time). It ends with the program / bare
// ratio, its median over the rounds and its spread.
//
//   exit_bench [rounds] [settle seconds]
//
// Defaults: 15 rounds, 2 s of settling. Needs Xvfb. Build it in Release for
// meaningful figures.

#include "bench/support/BenchSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWindowUp = "CEFWebViewDialog::LockClientMutex(): Client mutex locked";

// A child process with its output in a file (and, when asked, a pipe's write
// end as its descriptor 3), ended by end() or the destructor.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& log, int descriptor3 = -1) {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (descriptor3 >= 0)
            posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // Sends SIGTERM and reaps the process. The wall time in between, and the
    // processor time of the process and its reaped children, in ms; a wall
    // time of -1 when it did not end with status 0.
    struct Cost {
        double wallMs = -1;
        double cpuMs = 0;
    };
    Cost end() {
        Cost cost;
        if (pid_ <= 0)
            return cost;
        const double cpuBefore = cpuMsSoFar();
        const Clock::time_point asked = Clock::now();
        ::kill(pid_, SIGTERM);
        int status = 0;
        rusage usage{};
        pid_t reaped;
        while ((reaped = ::wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
        }
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        pid_ = -1;
        auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
        cost.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime) - cpuBefore;
        if (reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            cost.wallMs = elapsed;
        return cost;
    }

private:
    // The processor time of the process and of its children reaped so far.
    double cpuMsSoFar() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the command name, which may hold spaces: utime and
        // stime are the 12th and 13th of them, cutime and cstime follow.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::vector<std::string> values;
        for (std::string field; values.size() < 15 && fields >> field;)
            values.push_back(field);
        if (values.size() < 15)
            return 0;
        double ticks = 0;
        for (size_t i = 11; i < 15; ++i)
            ticks += std::stod(values[i]);
        return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    pid_t pid_ = -1;
};

size_t linesWith(const std::string& file, const std::string& text) {
    std::ifstream in(file);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(text) != std::string::npos;
    return count;
}

bool waitFor(const std::function<bool()>& condition) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The files an installation leaves: the local main page, no status server,
// the system's language.
void writeConfiguration(const std::string& root) {
    const std::string folder = root + "/ProgramData/MovaroLumbra";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/movaro_lumbra_language.txt") << "0";
    std::ofstream(folder + "/movaro_lumbra_config.xml")
        << "<?xml version=\"1.0\"?>\n<tavrinoConfig>\n\t<mainPageURL value=\"local\" />\n"
           "\t<checkStatusDisabled value=\"true\" />\n</tavrinoConfig>\n";
}

// Starts Xvfb on a free display and names it in DISPLAY.
bool startDisplay(std::unique_ptr<Child>& display, const std::string& root) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    display = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
        root + "/xvfb.log", fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (display->started() && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
        return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 15);
    const auto settle = std::chrono::milliseconds(static_cast<int>(1000 * (argc > 2 ? std::atof(argv[2]) : 2.0)));
    const std::string root = bench::makeRoot("exit-bench");
    if (root.empty())
        return 1;
    writeConfiguration(root);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false", 1);
    // The engine's sandbox cannot run for root; the program says so itself.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

    std::unique_ptr<Child> display;
    if (!startDisplay(display, root)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::string serviceLog = root + "/service.log";
    Child service({FAKE_SYNC_SERVICE, "--demo-status"}, serviceLog);
    if (!waitFor([&] { return std::filesystem::exists(root + "/Run/MovaroTavrino"); })) {
        std::fprintf(stderr, "the stand-in sync service did not start\n");
        return 1;
    }

    std::printf("exit after SIGTERM, program against a bare web view on the same page, %d alternated rounds\n",
                rounds);
    std::vector<double> programTimes;
    std::vector<double> bareTimes;
    std::vector<double> programCpu;
    std::vector<double> bareCpu;
    bool failed = false;
    const auto program = [&] {
        const size_t windows = linesWith(serviceLog, kWindowUp);
        Child child({PROGRAM}, root + "/program.log");
        const bool up = waitFor([&] { return linesWith(serviceLog, kWindowUp) > windows; });
        std::this_thread::sleep_for(settle);
        const Child::Cost cost = child.end();
        failed = failed || !up || cost.wallMs < 0;
        programTimes.push_back(cost.wallMs);
        programCpu.push_back(cost.cpuMs);
    };
    const auto bare = [&] {
        const std::string log = root + "/bare.log";
        std::filesystem::remove(log);
        Child child({BARE_WEB_VIEW}, log);
        const bool up = waitFor([&] { return linesWith(log, "loaded") > 0; });
        std::this_thread::sleep_for(settle);
        const Child::Cost cost = child.end();
        failed = failed || !up || cost.wallMs < 0;
        bareTimes.push_back(cost.wallMs);
        bareCpu.push_back(cost.cpuMs);
    };
    bench::alternate(rounds, program, bare);
    service.end();
    display->end();
    std::filesystem::remove_all(root);
    if (failed) {
        std::fprintf(stderr, "a run did not come up or did not end with status 0\n");
        return 1;
    }

    std::vector<double> ratios;
    for (size_t i = 0; i < programTimes.size(); ++i) {
        std::printf("  round %zu: program %.1f ms (%.1f ms processor), bare web view %.1f ms (%.1f ms processor)\n",
                    i + 1, programTimes[i], programCpu[i], bareTimes[i], bareCpu[i]);
        ratios.push_back(programTimes[i] / bareTimes[i]);
    }
    std::printf("program, ms: %s; processor ms: %s\n", bench::medianAndSpread(programTimes).c_str(),
                bench::medianAndSpread(programCpu).c_str());
    std::printf("bare web view, ms: %s; processor ms: %s\n", bench::medianAndSpread(bareTimes).c_str(),
                bench::medianAndSpread(bareCpu).c_str());
    std::printf("exit time ratio, program / bare web view: %s\n", bench::medianAndSpread(ratios).c_str());
    return 0;
}
