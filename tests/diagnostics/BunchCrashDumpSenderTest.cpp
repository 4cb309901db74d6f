/*
 * Tests the worker that sends approved crash dumps, using an in-memory file system, a real
 * CrashFileManager on top of it and a scripted sender. A dump's state is the ending of its file
 * name (.p pending, .a approved, .s sent), so the tests follow its progress by the files that
 * exist. start() begins a run on another thread, and the tests wait for the sender's list to grow
 * before they look at files. A run has to be ended with stop() before start() can begin another.
 */
#include "diagnostics/BunchCrashDumpSender.h"

#include "diagnostics/CrashFileManager.h"
#include "diagnostics/ICrashDiagnosticLogsGenerator.h"
#include "diagnostics/ICrashDumpSender.h"
#include "diagnostics/ICrashLogsGenerator.h"
#include "diagnostics/IFileArchiver.h"
#include "tests/diagnostics/FakeCrashFileIO.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using CrashDumpReporting::BunchCrashDumpSender;
using testsupport::waitFor;

namespace {

const std::string kSenderStore = "/store";

// Answers each upload at once as told, or holds it for the test to answer.
class ScriptedSender : public CrashDumpReporting::ICrashDumpSender {
public:
    // With Hold, send returns without calling either callback, so the upload stays open until it
    // is cancelled.
    enum class Answer { Succeed, Fail, Hold };

    void setSuccessCallback(SuccessCallback callback) override {
        std::lock_guard<std::mutex> lock(mutex_);
        success_ = std::move(callback);
    }
    void setFailureCallback(FailureCallback callback) override {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::move(callback);
    }
    void send(const std::string& crashArchive, const std::string& logsArchive, const std::string& diagnosticsArchive,
              const boost::posix_time::ptime&, const std::string& appName, const std::string& exceptionText) override {
        Answer answer;
        {
            // The lock ends before a callback is called. The mutex is not recursive, so a callback
            // that came back into this object would otherwise block.
            std::lock_guard<std::mutex> lock(mutex_);
            // The arguments are joined into one line to compare. Without diagnostics the third
            // field is empty, which shows as "||".
            sent_.push_back(crashArchive + "|" + logsArchive + "|" + diagnosticsArchive + "|" + appName + "|" +
                            exceptionText);
            answer = answer_;
        }
        if (answer == Answer::Succeed)
            success_();
        else if (answer == Answer::Fail)
            failure_(500u);
    }
    void cancel() override { ++cancels; }

    void answerWith(Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    // Returns a copy, so a test can look at the list while the worker adds to it.
    std::vector<std::string> sent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    std::atomic<int> cancels{0};

private:
    std::mutex mutex_;
    Answer answer_ = Answer::Succeed;
    SuccessCallback success_;
    FailureCallback failure_;
    std::vector<std::string> sent_;
};

class NoLogs : public ICrashLogsGenerator {
public:
    bool generateLogs(const std::string&) override { return true; }
};

// Only the extension is of use here, as it has to fit the .zip names that addDump writes. The
// other methods refuse, which is enough because the archives exist already.
class ZipNamesOnly : public IFileArchiver {
public:
    std::unique_ptr<IFileArchiver> create(const std::string&) override { return nullptr; }
    bool addFile(const std::string&) override { return false; }
    bool addFolder(const std::string&) override { return false; }
    bool close() override { return false; }
    std::string getExtension() override { return "zip"; }
};

// A generator whose archive is finished when the test says so.
class ManualDiagnostics : public ICrashDiagnosticLogsGenerator {
public:
    explicit ManualDiagnostics(FakeCrashFileIO& io) : io_(io) {}
    // Only notes the path and reports a successful start; the file does not exist until finish().
    bool generate(const std::string& path) override {
        path_ = path + ".zip";
        return true;
    }
    void cancel() override {}
    void setSuccessCallback(SuccessCallback callback) override { success_ = std::move(callback); }
    void setFailureCallback(FailureCallback callback) override { failure_ = std::move(callback); }
    // The file is added before the callback runs, because the receiver may read the archive at
    // once.
    void finish() {
        io_.addFile(path_, "diagnostics");
        success_(path_);
    }
    bool requested() const { return !path_.empty(); }

private:
    FakeCrashFileIO& io_;
    std::string path_;
    SuccessCallback success_;
    FailureCallback failure_;
};

class BunchCrashDumpSenderTest : public testing::Test {
protected:
    BunchCrashDumpSenderTest() {
        io_.addFolder(kSenderStore);
        for (const char* folder : {"logs", "dumps", "description"})
            io_.addFolder(kSenderStore + "/" + folder);
        // With these limits a sent dump does not stay in the store: the first test expects its .s
        // file and its archive to be gone.
        store_.setSentDumpLimits(0, 10);
    }

    // A dump ready to send: its archives and text exist already.
    void addDump(const std::string& name, const std::string& state) {
        // The state is part of this file name only. The archives and the text go by the bare name,
        // so they still belong to the dump after its state changes.
        io_.addFile(kSenderStore + "/" + name + state, "dump", boost::posix_time::second_clock::universal_time());
        io_.addFile(kSenderStore + "/dumps/" + name + ".zip", "crash " + name);
        io_.addFile(kSenderStore + "/logs/" + name + ".zip", "logs " + name);
        io_.addFile(kSenderStore + "/description/" + name, "text " + name);
    }

    bool has(const std::string& fileName) { return io_.has(kSenderStore + "/" + fileName); }

    FakeCrashFileIO io_;
    NoLogs logs_;
    ZipNamesOnly archiver_;
    // The store gets pointers to the three members above, so they have to be declared first: they
    // are then built before it and destroyed after it.
    CrashFileManager store_{"client", kSenderStore, &io_, &logs_, &archiver_};
    ScriptedSender sender_;
};

}  // namespace

TEST_F(BunchCrashDumpSenderTest, ApprovedDumpsAreSentOldestFirstAndMarked) {
    // The newer dump is added first, so the order in the result has to come from the dumps and not
    // from the order of adding.
    addDump("1700000001-client-b", ".a");
    addDump("1700000000-client-a", ".a");
    addDump("1700000002-client-c", ".p");
    BunchCrashDumpSender bunch(&sender_, &store_);
    bunch.start();
    // The sender records an upload before the dump is marked, so two sent entries are not enough;
    // the second .a file must be gone as well.
    ASSERT_TRUE(waitFor([&] { return sender_.sent().size() == 2 && !has("1700000001-client-b.a"); }));
    EXPECT_EQ((std::vector<std::string>{"crash 1700000000-client-a|logs 1700000000-client-a||client|text 1700000000-client-a",
                                        "crash 1700000001-client-b|logs 1700000001-client-b||client|text 1700000001-client-b"}),
              sender_.sent());
    EXPECT_FALSE(has("1700000000-client-a.s")) << "sent and pruned";
    EXPECT_FALSE(io_.has(kSenderStore + "/dumps/1700000000-client-a.zip"));
    EXPECT_TRUE(has("1700000002-client-c.p")) << "a Pending dump waits for the user";
    bunch.stop();
}

TEST_F(BunchCrashDumpSenderTest, AFailureEndsTheRunAndKeepsTheDump) {
    addDump("1700000000-client-a", ".a");
    addDump("1700000001-client-b", ".a");
    sender_.answerWith(ScriptedSender::Answer::Fail);
    BunchCrashDumpSender bunch(&sender_, &store_);
    bunch.start();
    ASSERT_TRUE(waitFor([&] { return sender_.sent().size() == 1; }));
    // The sender would now succeed, so a retry or a second run would show up as another entry in
    // its list. The start() that follows has no effect, because stop() has not been called since
    // the first one.
    sender_.answerWith(ScriptedSender::Answer::Succeed);
    bunch.start();
    bunch.stop();
    EXPECT_EQ(1u, sender_.sent().size()) << "no retry within the run, and start does nothing until stop";
    EXPECT_TRUE(has("1700000000-client-a.a"));

    bunch.start();
    ASSERT_TRUE(waitFor([&] { return sender_.sent().size() >= 2; }));
    // A position of 0 means that the entry begins with this text, so the second upload is the
    // failed dump and not the newer one.
    EXPECT_EQ(0u, sender_.sent()[1].find("crash 1700000000-client-a")) << "the failed dump goes first again";
    bunch.stop();
}

TEST_F(BunchCrashDumpSenderTest, ADumpThatCannotBeMarkedIsNotSentAgain) {
    addDump("1700000000-client-a", ".a");
    // Makes the step from .a to .s fail after an upload that succeeded.
    io_.failOn("renameInFolder", kSenderStore + "/1700000000-client-a.a");
    BunchCrashDumpSender bunch(&sender_, &store_);
    bunch.start();
    ASSERT_TRUE(waitFor([&] { return sender_.sent().size() == 1; }));
    bunch.stop();
    EXPECT_EQ(1u, sender_.sent().size());
    // On disk the dump still reads as approved, so the file state alone would not keep this run
    // from sending it twice.
    EXPECT_TRUE(has("1700000000-client-a.a"));
}

TEST_F(BunchCrashDumpSenderTest, NothingStartsWithoutAnApprovedDump) {
    addDump("1700000000-client-a", ".p");
    BunchCrashDumpSender bunch(&sender_, &store_);
    // With only a pending dump this does nothing, and it must not count as a run either; otherwise
    // the start() after the approval would be ignored.
    bunch.start();
    EXPECT_EQ(1, bunch.pendingDumpCount());
    EXPECT_TRUE(bunch.approvePendingDumps());
    EXPECT_EQ(0, bunch.pendingDumpCount());
    bunch.start();
    ASSERT_TRUE(waitFor([&] { return sender_.sent().size() == 1; }))
        << "the first start left nothing running that would block this one";
    bunch.stop();
}

TEST_F(BunchCrashDumpSenderTest, DiscardingDeletesPendingDumps) {
    addDump("1700000000-client-a", ".p");
    addDump("1700000001-client-b", ".a");
    BunchCrashDumpSender bunch(&sender_, &store_);
    // Works without a run. It removes the pending dump together with its description and leaves
    // the approved one alone.
    EXPECT_TRUE(bunch.discardPendingDumps());
    EXPECT_FALSE(has("1700000000-client-a.p"));
    EXPECT_FALSE(io_.has(kSenderStore + "/description/1700000000-client-a"));
    EXPECT_TRUE(has("1700000001-client-b.a"));
}

TEST_F(BunchCrashDumpSenderTest, TheWorkerWaitsForTheNewestDiagnostics) {
    addDump("1700000000-client-a", ".a");
    ManualDiagnostics diagnostics(io_);
    BunchCrashDumpSender bunch(&sender_, &store_);
    bunch.setDiagnosticLogsGenerator(&diagnostics);
    // Asked for before start(), so the worker finds diagnostics under way and waits for them
    // before its first upload.
    bunch.prepareDiagnostics();
    ASSERT_TRUE(diagnostics.requested());
    bunch.start();
    // Stopping a paused worker ends it without a send.
    bunch.stop();
    EXPECT_TRUE(sender_.sent().empty());

    bunch.start();
    // The worker may or may not have reached its pause by now, and the upload has to follow in
    // both cases. The request made before the stop is still the one that counts, as
    // prepareDiagnostics is not called again.
    diagnostics.finish();
    ASSERT_TRUE(waitFor([&] { return sender_.sent().size() == 1; }));
    EXPECT_EQ("crash 1700000000-client-a|logs 1700000000-client-a|diagnostics|client|text 1700000000-client-a",
              sender_.sent()[0]);
    bunch.stop();
}

TEST_F(BunchCrashDumpSenderTest, StopDuringAnUploadCancelsIt) {
    addDump("1700000000-client-a", ".a");
    // Keeps the upload open, so stop() meets a worker that is waiting for an answer.
    sender_.answerWith(ScriptedSender::Answer::Hold);
    BunchCrashDumpSender bunch(&sender_, &store_);
    bunch.start();
    ASSERT_TRUE(waitFor([&] { return sender_.sent().size() == 1; }));
    bunch.stop();
    EXPECT_GE(sender_.cancels, 1);
    // An upload that was cut off does not count as sent; the dump stays approved for a later run.
    EXPECT_TRUE(has("1700000000-client-a.a"));
}

TEST_F(BunchCrashDumpSenderTest, NoDiagnosticsNeededMeansNoPause) {
    addDump("1700000000-client-a", ".a");
    io_.addFolder(kSenderStore + "/diagnostic");
    // The archive's file time lies 5 seconds ahead, so it is newer than the dump and no new
    // diagnostics are asked for. Its content then appears as the third field of the upload.
    io_.addFile(kSenderStore + "/diagnostic/1800000000.zip", "made later", boost::posix_time::second_clock::universal_time() +
                                                                         boost::posix_time::seconds(5));
    ManualDiagnostics diagnostics(io_);
    BunchCrashDumpSender bunch(&sender_, &store_);
    bunch.setDiagnosticLogsGenerator(&diagnostics);
    bunch.prepareDiagnostics();
    EXPECT_FALSE(diagnostics.requested());
    bunch.start();
    ASSERT_TRUE(waitFor([&] { return sender_.sent().size() == 1; }));
    EXPECT_EQ("crash 1700000000-client-a|logs 1700000000-client-a|made later|client|text 1700000000-client-a",
              sender_.sent()[0]);
}
