#pragma once

#include <optional>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

class CrashFileManager;
class ICrashDiagnosticLogsGenerator;

namespace CrashDumpReporting {

class ICrashDumpSender;

// Uploads the store's Approved dumps on a worker thread, oldest first, one at
// a time and five seconds apart; marks each delivered dump Sent and ends the
// run at the first failure. It waits while paused (the newest dump's
// diagnostics are being built). It also turns the user's decision into dump
// states.
class BunchCrashDumpSender {
public:
    BunchCrashDumpSender(ICrashDumpSender* sender, CrashFileManager* store);
    // Stops the worker and detaches the store from the generator.
    ~BunchCrashDumpSender();
    BunchCrashDumpSender(const BunchCrashDumpSender&) = delete;
    BunchCrashDumpSender& operator=(const BunchCrashDumpSender&) = delete;

    // The store resumes the worker when a diagnostics archive is finished.
    void setDiagnosticLogsGenerator(ICrashDiagnosticLogsGenerator* generator);
    int pendingDumpCount();
    bool approvePendingDumps();
    bool discardPendingDumps();
    int registerStaleDumps();
    // Pauses until the store has built a missing diagnostics archive.
    void prepareDiagnostics();
    void pause();
    void resume();

    // Starts a worker when none was started since the last stop and the store
    // holds an Approved dump.
    void start();
    // Cancels a running upload (the dump keeps its state) and joins the worker.
    void stop();

private:
    void run();
    void onSendSucceeded();
    void onSendFailed(const std::optional<unsigned>& status);

    ICrashDumpSender* sender_;
    CrashFileManager* store_;
    boost::mutex controlLock_;
    bool running_ = false;
    boost::thread worker_;
    boost::mutex completionLock_;
    boost::condition_variable completionSignal_;
    bool done_ = false;
    bool succeeded_ = false;
    boost::mutex pauseLock_;
    boost::condition_variable pauseSignal_;
    bool paused_ = false;
};

}  // namespace CrashDumpReporting
