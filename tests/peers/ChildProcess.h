#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testpeers {

// A program started by a test with an argument vector (never a shell), its
// output going to a log file. Stopped with SIGTERM and reaped by stop() or the
// destructor.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::vector<std::string>& arguments, const std::string& logFile);
    void stop();
    // Waits for the program to end by itself; its exit status, or -1.
    int wait();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True while the program has not exited on its own.
    bool alive();
    // Once alive() found the program ended: its exit status, or -1 when a
    // signal ended it.
    int exitStatus() const { return exitStatus_; }

private:
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

}  // namespace testpeers
