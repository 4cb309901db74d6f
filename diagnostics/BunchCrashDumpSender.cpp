/*
 * Runs the upload loop: a worker thread takes the first Approved dump from the store, reads its
 * archives, hands them to the sender and blocks until a sender callback reports the outcome.
 * controlLock_ covers starting and stopping, pauseLock_ the pause flag, completionLock_ the result
 * of the current upload. The pause flag is looked at only before the first dump of a run, so
 * prepareDiagnostics has to come before start if the run is to wait for the new archive.
 */
#include "diagnostics/BunchCrashDumpSender.h"

#include <boost/chrono.hpp>

#include "diagnostics/CrashFileManager.h"
#include "diagnostics/ICrashDumpSender.h"

namespace CrashDumpReporting {

namespace {

constexpr int kStaleDumpsPerCall = 10;
constexpr boost::chrono::seconds kUploadSpacing(5);

}  // namespace

// Sender and store are borrowed and must outlive this object, because the destructor still calls
// them.
BunchCrashDumpSender::BunchCrashDumpSender(ICrashDumpSender* sender, CrashFileManager* store)
    : sender_(sender), store_(store) {
    sender_->setSuccessCallback([this] { onSendSucceeded(); });
    sender_->setFailureCallback([this](const std::optional<unsigned>& status) { onSendFailed(status); });
}

BunchCrashDumpSender::~BunchCrashDumpSender() {
    // The worker is joined first since it uses the store until it ends; then the store drops the
    // resume callback, which captures this.
    stop();
    store_->setDiagnosticLogsGenerator(nullptr, std::function<void()>());
}

void BunchCrashDumpSender::setDiagnosticLogsGenerator(ICrashDiagnosticLogsGenerator* generator) {
    store_->setDiagnosticLogsGenerator(generator, [this] { resume(); });
}

int BunchCrashDumpSender::pendingDumpCount() {
    return store_->countDumps(CrashDumpState::Pending);
}

bool BunchCrashDumpSender::approvePendingDumps() {
    return store_->changeDumpsState(CrashDumpState::Pending, CrashDumpState::Approved);
}

bool BunchCrashDumpSender::discardPendingDumps() {
    return store_->deleteDumps(CrashDumpState::Pending);
}

int BunchCrashDumpSender::registerStaleDumps() {
    return store_->registerStaleDumps(kStaleDumpsPerCall);
}

void BunchCrashDumpSender::prepareDiagnostics() {
    // Paused before the job is requested: its finished callback may arrive before the request
    // returns, and pausing afterwards would leave the flag set with no resume to come.
    pause();
    if (!store_->generateMissingDiagnostics())
        resume();
}

void BunchCrashDumpSender::pause() {
    boost::lock_guard<boost::mutex> guard(pauseLock_);
    paused_ = true;
    pauseSignal_.notify_all();
}

void BunchCrashDumpSender::resume() {
    boost::lock_guard<boost::mutex> guard(pauseLock_);
    paused_ = false;
    pauseSignal_.notify_all();
}

void BunchCrashDumpSender::start() {
    boost::lock_guard<boost::mutex> guard(controlLock_);
    // countDumps also reloads the store's list, which findFirstDump in the worker reads without
    // reloading. running_ is cleared only in stop, so a run that ended by itself still needs a
    // stop before the next start.
    if (running_ || store_->countDumps(CrashDumpState::Approved) == 0)
        return;
    worker_ = boost::thread([this] { run(); });
    running_ = true;
}

void BunchCrashDumpSender::stop() {
    boost::lock_guard<boost::mutex> guard(controlLock_);
    if (!running_)
        return;
    // The cancel ends a running upload; the interrupt wakes the worker from the pause wait, the
    // completion wait or the spacing sleep, so the join need not sit them out.
    sender_->cancel();
    worker_.interrupt();
    if (worker_.joinable())
        worker_.join();
    // The worker may have started an upload after the first cancel.
    sender_->cancel();
    running_ = false;
}

void BunchCrashDumpSender::run() {
    try {
        {
            boost::unique_lock<boost::mutex> lock(pauseLock_);
            while (paused_) {
                boost::this_thread::interruption_point();
                pauseSignal_.wait(lock);
            }
        }
        for (;;) {
            CrashDumpInfo dump;
            // markDumpSent refreshes the store's list after each delivery, so dumps approved
            // during the run are picked up too.
            if (!store_->findFirstDump(CrashDumpState::Approved, dump))
                break;
            const std::string crashArchive = store_->readCrashArchive(dump);
            const std::string logsArchive = store_->readCrashLogsArchive(dump);
            const std::string diagnosticsArchive = store_->readDiagnosticArchive(dump);
            const std::string exceptionText = store_->readDescription(dump);
            CrashInfo crash;
            store_->getCrashInfo(dump, crash);

            {
                boost::lock_guard<boost::mutex> guard(completionLock_);
                // Cleared before send: the callback may arrive before the wait begins, and
                // clearing later would erase its result and leave the wait without an end.
                done_ = false;
            }
            sender_->send(crashArchive, logsArchive, diagnosticsArchive, crash.crashTime, crash.applicationName,
                          exceptionText);
            bool succeeded = false;
            {
                boost::unique_lock<boost::mutex> lock(completionLock_);
                while (!done_)
                    completionSignal_.wait(lock);
                succeeded = succeeded_;
            }
            // A dump that cannot be marked Sent would stay the first Approved
            // one and be sent again and again: the run ends as after a failure.
            if (!succeeded || !store_->markDumpSent(dump))
                break;
            boost::this_thread::sleep_for(kUploadSpacing);
        }
    } catch (const boost::thread_interrupted&) {
    }
}

void BunchCrashDumpSender::onSendSucceeded() {
    boost::lock_guard<boost::mutex> guard(completionLock_);
    succeeded_ = true;
    done_ = true;
    completionSignal_.notify_all();
}

void BunchCrashDumpSender::onSendFailed(const std::optional<unsigned>&) {
    boost::lock_guard<boost::mutex> guard(completionLock_);
    succeeded_ = false;
    done_ = true;
    completionSignal_.notify_all();
}

}  // namespace CrashDumpReporting
