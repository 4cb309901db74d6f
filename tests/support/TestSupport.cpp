/*
 * Gives tests their folders, whole-file reads and writes, a port, polling and child processes.
 * rootPath builds on root, which asks the environment at each call, so paths follow the running
 * test; programFolder ignores that variable and lasts as long as the process. runProgram goes
 * through findProgram when the name has no slash. The folder and port helpers throw when they
 * fail, while runProgram answers -1.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace testsupport {

// Nothing is cached here, because the variable names another folder in each test. Between tests it
// is unset, so a call made there throws.
std::string root() {
    const char* value = std::getenv("MOVARO_ROOT");
    if (!value)
        throw std::runtime_error("MOVARO_ROOT is not set");
    return value;
}

std::string rootPath(const std::string& relative) {
    return root() + "/" + relative;
}

std::string programFolder() {
    struct Folder {
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "movaro-program-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("no temporary folder for the program");
            // mkdtemp writes the real name over the X's in place, so pattern now names the folder
            // made.
            path = pattern;
        }
        ~Folder() {
            // The overload with an error code keeps remove_all from throwing out of a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };
    // Made once, even when several threads come first together. If the constructor throws, the
    // next call tries again.
    static const Folder folder;
    return folder.path;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned short freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then writes the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it gets one try even with a zero time-out, and
    // one more after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to the two usual folders; an empty one yields no folder, and so no
    // program.
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

int runProgram(const std::vector<std::string>& arguments, std::string* output) {
    if (arguments.empty())
        return -1;
    const std::string& name = arguments.front();
    std::string program = name.find('/') == std::string::npos ? findProgram(name) : name;
    if (program.empty())
        return -1;
    // argv holds pointers into program and arguments, which must both stay unchanged until
    // posix_spawn returns. The program sees its full path as its own name.
    std::vector<char*> argv{program.data()};
    for (std::size_t i = 1; i < arguments.size(); ++i)
        argv.push_back(const_cast<char*>(arguments[i].c_str()));
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Close-on-exec leaves the child only the copy that dup2 puts on its standard output. A stray
    // write end in some other child would hold back the end of file below.
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the reading starts, or read would wait for ever for an
    // end of file.
    if (output) {
        ::close(pipeFds[1]);
        output->clear();
        if (spawned == 0) {
            char buffer[65536];
            ssize_t got;
            // The pipe is drained before waitpid: a child that writes more than the pipe holds
            // would block, and never exit, if the parent waited first. A read broken off by a
            // signal is tried again.
            while ((got = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
                if (got > 0)
                    output->append(buffer, static_cast<std::size_t>(got));
            }
        }
        ::close(pipeFds[0]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
