#include "platform/UnplannedExit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using platform::UnplannedExit;

// The marks a child process leaves on its pipe, in order.
int markPipe = -1;

void mark(const char* text) {
    [[maybe_unused]] ssize_t written = ::write(markPipe, text, std::char_traits<char>::length(text));
}

// Stands for the program's windows and services: an object with static
// storage whose destructor must not run while the code that uses it is
// interrupted. Made after the arming, as most of the program's are.
struct Window {
    ~Window() { mark("window destroyed;"); }
};

void openWindow() {
    static Window window;
}

enum class ExitFrom { ArmingThread, OtherThread, NoticeOnOtherThread, AfterDisarming };

// What the last work does before it returns.
enum class LastWork {
    Returns,
    // Never returns: the patience ends the process.
    Hangs,
    // Leaves stdio a line for a pipe that is full and never read.
    FillsAFullPipe,
};

// A stream on a pipe that is full and never read, so that flushing a
// buffered line blocks; the read end stays open in the process.
FILE* streamToAFullPipe() {
    int fds[2];
    if (::pipe(fds) != 0)
        return nullptr;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    char block[4096] = {};
    while (::write(fds[1], block, sizeof(block)) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);
    return ::fdopen(fds[1], "w");
}

constexpr std::chrono::milliseconds Patience(200);

// Runs the case in a child process: the child's marks and its wait status.
std::pair<std::string, int> runChild(ExitFrom from, LastWork work = LastWork::Returns) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {"no pipe", -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        markPipe = fds[1];
        FILE* fullPipe = work == LastWork::FillsAFullPipe ? streamToAFullPipe() : nullptr;
        {
            UnplannedExit unplanned(
                [work, fullPipe](UnplannedExit::Statics statics) {
                    mark(statics == UnplannedExit::Statics::Intact ? "handler, statics intact;"
                                                                   : "handler, later statics gone;");
                    return UnplannedExit::Ending{7, [work, fullPipe] {
                                                     mark("last work;");
                                                     if (fullPipe)
                                                         std::fputs("the last line\n", fullPipe);
                                                     while (work == LastWork::Hangs)
                                                         ::pause();
                                                 }};
                },
                Patience);
            openWindow();
            if (from == ExitFrom::ArmingThread)
                std::exit(1);
            if (from == ExitFrom::OtherThread)
                std::thread([] { std::exit(1); }).join();
            if (from == ExitFrom::NoticeOnOtherThread)
                std::thread([] { UnplannedExit::exitProcess(1); }).join();
        }
        std::exit(3);
    }
    ::close(fds[1]);
    std::string marks;
    char buffer[256];
    // A child that never ends is killed after a generous wait, and fails.
    pollfd readable{fds[0], POLLIN, 0};
    for (;;) {
        if (::poll(&readable, 1, 60000) != 1) {
            ::kill(pid, SIGKILL);
            marks += "killed;";
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        marks.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    return {marks, status};
}

TEST(UnplannedExitTest, AnExitWhileArmedEndsThroughTheHandlerWithoutDestroyingStatics) {
    struct Case {
        const char* name;
        ExitFrom from;
        std::string marks;
        int status;
    } cases[] = {
        {"exit on the arming thread", ExitFrom::ArmingThread, "handler, statics intact;last work;", 7},
        // The catch comes among the exit handlers, after those of the statics
        // made since the arming; the handler hears so.
        {"exit on another thread", ExitFrom::OtherThread, "window destroyed;handler, later statics gone;last work;", 7},
        {"a library's notice on another thread", ExitFrom::NoticeOnOtherThread, "handler, statics intact;last work;",
         7},
        {"exit after disarming", ExitFrom::AfterDisarming, "window destroyed;", 3},
    };
    for (const Case& c : cases) {
        const auto [marks, status] = runChild(c.from);
        EXPECT_EQ(c.marks, marks) << c.name;
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(c.status, WEXITSTATUS(status)) << c.name;
    }
}

TEST(UnplannedExitTest, TheEndWaitsForTheLastWorkAndStdioOnlyUntilThePatienceHasPassed) {
    struct Case {
        const char* name;
        LastWork work;
    } cases[] = {
        {"work that never ends", LastWork::Hangs},
        {"a line for a full pipe that nobody reads", LastWork::FillsAFullPipe},
    };
    for (const Case& c : cases) {
        const auto [marks, status] = runChild(ExitFrom::ArmingThread, c.work);
        EXPECT_EQ("handler, statics intact;last work;", marks) << c.name;
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(7, WEXITSTATUS(status)) << c.name;
    }
}

}  // namespace
