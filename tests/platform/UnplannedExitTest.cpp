#include "platform/UnplannedExit.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The marks a child process leaves on its pipe, in order.
int markPipe = -1;

void mark(const char* text) {
    [[maybe_unused]] ssize_t written = ::write(markPipe, text, std::char_traits<char>::length(text));
}

// Stands for the program's windows: an object whose destructor must not run
// while the code that uses it is interrupted.
struct Window {
    ~Window() { mark("window destroyed;"); }
};

enum class ExitFrom { ArmingThread, OtherThread, NoticeOnOtherThread, AfterDisarming };

// Runs the case in a child process: the child's marks and its wait status.
std::pair<std::string, int> runChild(ExitFrom from) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {"no pipe", -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        markPipe = fds[1];
        static Window window;
        {
            platform::UnplannedExit unplanned([] {
                mark("handler;");
                return 7;
            });
            if (from == ExitFrom::ArmingThread)
                std::exit(1);
            if (from == ExitFrom::OtherThread)
                std::thread([] { std::exit(1); }).join();
            if (from == ExitFrom::NoticeOnOtherThread)
                std::thread([] { platform::UnplannedExit::exitProcess(1); }).join();
        }
        std::exit(3);
    }
    ::close(fds[1]);
    std::string marks;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof(buffer))) > 0;)
        marks.append(buffer, static_cast<size_t>(n));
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
        {"exit on the arming thread", ExitFrom::ArmingThread, "handler;", 7},
        {"exit on another thread", ExitFrom::OtherThread, "handler;", 7},
        {"a library's notice on another thread", ExitFrom::NoticeOnOtherThread, "handler;", 7},
        {"exit after disarming", ExitFrom::AfterDisarming, "window destroyed;", 3},
    };
    for (const Case& c : cases) {
        const auto [marks, status] = runChild(c.from);
        EXPECT_EQ(c.marks, marks) << c.name;
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(c.status, WEXITSTATUS(status)) << c.name;
    }
}

}  // namespace
