#pragma once

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform {

// Writes a dump file when the process crashes, then lets the crash take its
// course. Handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, which unhandled exceptions and pure calls end in, and SIGTRAP) run
// on an alternate stack on the thread that installs them, so that a stack
// overflow there is caught too. A handler only wakes a thread started in
// advance and waits for it: that thread writes "<folder>/<dump id>.dmp" with
// async-signal-safe calls (the signal, the faulting address, the registers,
// the crashing thread's stack bytes and the module map from /proc/self/maps)
// and then calls the minidump callback. The signal is then raised again with
// the handlers that were there before.
//
// One handler is installed at a time; a second one stays inert.
class CrashHandler {
public:
    // Runs on the handler's thread while the process is crashing; succeeded
    // tells whether the dump file was written. The result is not used.
    using MinidumpCallback = std::function<bool(const std::string& dumpFolder, const std::string& dumpId,
                                                const siginfo_t* info, bool succeeded)>;

    // Creates the dump folder (the user's only) and installs the handlers;
    // an empty folder installs nothing.
    CrashHandler(const std::string& dumpFolder, MinidumpCallback callback);
    // Puts the previous handlers back and stops the thread.
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    bool isInstalled() const;

    static constexpr const char* DumpMagic = "MOVARO-CRASH-DUMP 1\n";

private:
    static void handleSignal(int signal, siginfo_t* info, void* context);
    void threadMain();
    bool writeDump();

    std::string dumpFolder_;
    std::string dumpId_;
    std::string dumpPath_;
    MinidumpCallback callback_;
    int requestPipe_[2] = {-1, -1};
    int donePipe_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<pid_t> threadId_{0};
    bool installed_ = false;
    bool alternateStackSet_ = false;

    // Filled by the signal handler before it wakes the thread.
    siginfo_t crashInfo_ {};
    ucontext_t crashContext_ {};
    pid_t crashThread_ = 0;
};

}  // namespace platform
