#include "tests/support/TestWatchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {
namespace {

constexpr std::chrono::seconds DefaultBound(300);
// gdb reads the program's symbols before it prints: a large test program
// under sanitizers takes a while, a hung gdb must not hold the end.
constexpr std::chrono::seconds StackPatience(120);

void say(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t now = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (now <= 0)
            return;
        written += static_cast<std::size_t>(now);
    }
}

// Every thread's stack, from gdb attached to this process; gdb writes to
// standard error.
void printStacks() {
    // Under Yama's ptrace rules only an ancestor may attach unless the
    // process names its tracer; the process ends right after, so any will do.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(::getpid());
    const pid_t child = ::fork();
    if (child < 0) {
        say("[ WATCHDOG ] no stacks: fork failed\n");
        return;
    }
    if (child == 0) {
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0)
            ::dup2(nothing, STDIN_FILENO);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execlp("gdb", "gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex", "thread apply all bt", nullptr);
        ::_exit(127);
    }
    const auto giveUp = std::chrono::steady_clock::now() + StackPatience;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            say("[ WATCHDOG ] gdb gave no stacks in time\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        say("[ WATCHDOG ] no stacks: gdb could not be started\n");
}

}  // namespace

TestWatchdog::TestWatchdog(std::chrono::seconds bound)
    : bound_(bound), owner_(::getpid()), changed_(std::make_unique<std::condition_variable>()) {
    if (bound_.count() == 0)
        return;
    // The watch takes no signal meant for the process: tests raise signals
    // and hold them back on their own threads until they look for them.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { watch(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TestWatchdog::~TestWatchdog() {
    // Switched off, it started no thread: none to stop, nor to leave to the
    // parent in a forked child.
    if (!thread_.joinable())
        return;
    if (::getpid() != owner_) {
        // A forked child that exits has no watch thread: its handle names
        // the parent's, which it must neither wait for nor lock against,
        // and the condition still counts the parent's thread as its waiter,
        // so that destroying it would wait for ever. It stays, reachable.
        thread_.detach();
        static std::condition_variable* const leftToTheParent = changed_.release();
        (void)leftToTheParent;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_->notify_all();
    }
    thread_.join();
}

std::chrono::seconds TestWatchdog::boundFromEnvironment() {
    const char* text = std::getenv("MOVARO_TEST_WATCHDOG_SECONDS");
    if (!text || !*text)
        return DefaultBound;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (*end || seconds < 0)
        return DefaultBound;
    return std::chrono::seconds(seconds);
}

void TestWatchdog::OnTestStart(const testing::TestInfo& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = std::string(info.test_suite_name()) + "." + info.name();
    deadline_ = std::chrono::steady_clock::now() + bound_;
    ++turn_;
    changed_->notify_all();
}

void TestWatchdog::OnTestEnd(const testing::TestInfo&) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.clear();
    ++turn_;
    changed_->notify_all();
}

void TestWatchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const std::uint64_t turn = turn_;
        const auto moved = [&] { return stopping_ || turn_ != turn; };
        if (running_.empty()) {
            changed_->wait(lock, moved);
            continue;
        }
        if (changed_->wait_until(lock, deadline_, moved))
            continue;
        const std::string test = running_;
        lock.unlock();
        endOverdue(test);
    }
}

void TestWatchdog::endOverdue(const std::string& test) const {
    say("\n[ WATCHDOG ] " + test + " still runs after " + std::to_string(bound_.count()) +
        " s (MOVARO_TEST_WATCHDOG_SECONDS): every thread's stack follows, then the program ends\n");
    printStacks();
    say("[ WATCHDOG ] " + test + " ended the program\n");
    // What the tests printed so far, unless a stuck thread holds the stream.
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace testsupport
