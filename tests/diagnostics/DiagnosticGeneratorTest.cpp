/*
 * Exports diagnostic archives below the test root and checks their content, the rule that one job
 * runs at a time, stopping, and the summary lines taken from the service status. Jobs run in the
 * background, so a test starts one, waits on a counter in Outcome or CountingWindow, or on one of
 * its own, and only then reads the result. HeldArchive keeps a job standing at its first open, so
 * that a second request, a stop or a cancel meets one that is still running. listenerWith brings
 * in a status through the fake service that the fixture starts.
 */
#include "diagnostics/CrashDiagnosticLogsGenerator.h"
#include "diagnostics/DiagnosticGenerator.h"

#include "messages/ClientMessage.pb.h"
#include "messages/ServiceStatusMessage.pb.h"
#include "platform/KnownFolders.h"
#include "platform/WindowMessage.h"
#include "servicelink/ServiceStatusListener.h"
#include "settings/Settings.h"
#include "tests/diagnostics/ZipInspection.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/TestSupport.h"
#include "toolkit/SystemInfo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

using testsupport::rootPath;
using testsupport::waitFor;

namespace {

// Codes handed to the status listener for posting to the window; the tests wait on kReady.
constexpr unsigned kReady = 0x800E;
constexpr unsigned kLost = 0x800F;
// The name under which the tests place the update log in the temporary folder and expect it back
// in the archive.
const std::string kUpdateLog = "Movaro_Lumbra_Update_CAD2B911-3B31-4c46-9C21-269E21FBE541.log";

// Stands in for a real window by recording each posted code. Posts can come from another thread
// than the one that polls count, hence the mutex.
class CountingWindow : public platform::ui::Window {
public:
    bool postMessage(unsigned code, uintptr_t, intptr_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(code);
        return true;
    }
    int count(unsigned code) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(posted_.begin(), posted_.end(), code));
    }

private:
    std::mutex mutex_;
    std::vector<unsigned> posted_;
};

// What a job reported through its completion.
struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<bool> ok{false};
    std::string path;
    // The returned function keeps a pointer to this object, so the Outcome must neither move nor
    // go away while a job may still call it.
    DiagnosticGenerator::Completion callback() {
        return [this](bool succeeded, const std::string& archive) {
            // The counter is raised last on purpose. path is a plain string, and a test that has
            // seen calls reach 1 may read path and ok only because both were written before it.
            path = archive;
            ok = succeeded;
            ++calls;
        };
    }
};

// Line feeds as the summary stores them; a CR LF already there stays.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The check for an empty result comes first, since back may not be called when the text
        // begins with a line feed. For example "a\nb\r\n" becomes "a\r\nb\r\n": the first line
        // feed gains a CR, the second already has one.
        if (c == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

std::string contentOf(const std::vector<ziptest::Entry>& entries, const std::string& name) {
    for (const ziptest::Entry& entry : entries) {
        if (entry.name == name)
            return entry.content;
    }
    // No expected content equals this text, so an entry that is not there fails the comparison and
    // shows up plainly in the message.
    return "<missing>";
}

std::vector<std::string> namesOf(const std::vector<ziptest::Entry>& entries) {
    std::vector<std::string> names;
    for (const ziptest::Entry& entry : entries)
        names.push_back(entry.name);
    return names;
}

// A path where opening the archive blocks until the test reads it: the job
// stands still before its first step. The archive cannot be finished there
// (a pipe cannot be rewound to rewrite a header), so the held job fails.
class HeldArchive {
public:
    // Opening a pipe for writing waits until someone opens it for reading. The pipe must be in
    // place before the job starts, or the job would create an ordinary file and not stop.
    explicit HeldArchive(const std::string& path) : path_(path) { EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600)); }
    // Lets the job go on and swallows what it writes.
    void release() {
        // Waits in turn for the writer, so it does not matter whether the job has reached its own
        // open yet.
        const int fd = ::open(path_.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[4096];
        // Reading goes on until the job closes its end. If it stopped early, the job could block
        // on a full pipe or fail at a different point.
        while (::read(fd, buffer, sizeof(buffer)) > 0) {
        }
        ::close(fd);
    }

private:
    std::string path_;
};

class DiagnosticGeneratorTest : public testing::Test {
protected:
    void SetUp() override {
        programData_ = platform::KnownFolders::programData(true) + "/MovaroLumbra";
        ASSERT_TRUE(service_.start());
    }

    // A status listener whose last status is the given one.
    std::shared_ptr<ServiceStatusListener> listenerWith(const TavrinoMessages::ServiceStatusMessage& status) {
        // The script is set before the listener connects, so that this status is the one it
        // receives.
        service_.setStatusScript({status.SerializeAsString()});
        auto listener = std::make_shared<ServiceStatusListener>(kReady, kLost, &window_);
        TavrinoMessages::ClientMessage role;
        // Tells the service that this connection wants status messages; it goes out as soon as the
        // pipe is open.
        role.set_type(TavrinoMessages::StatusListener);
        // The window keeps the posts of earlier listeners, and a test may call this helper several
        // times. Only a count above the one taken here shows that the new listener has its status.
        const int ready = window_.count(kReady);
        EXPECT_TRUE(listener->openPipe(Settings::instance().getPipeName()));
        EXPECT_TRUE(listener->sendData(role.SerializeAsString()));
        EXPECT_TRUE(waitFor([&] { return window_.count(kReady) > ready; }));
        return listener;
    }

    std::string summaryOf(const std::string& archive) {
        std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive);
        // As with a missing entry, an archive that cannot be read gives a text that no expected
        // summary equals.
        return entries ? contentOf(*entries, "Summary.txt") : "<unreadable>";
    }

    std::string expectedSummary(const std::string& dongleLines) {
        // The byte order mark stands in front of the converted text. The caller supplies
        // everything after "Dongle status: ", line ends included, because the last line does not
        // always have one.
        return "\xEF\xBB\xBF" + crlf("OS version: " + SystemInfo::GetOSDescription() + "\nApplication version: " +
                                     SystemInfo::GetModuleVersion() + "\nDongle status: " + dongleLines);
    }

    std::string programData_;
    testpeers::FakeSyncService service_;
    CountingWindow window_;
};

}  // namespace

TEST_F(DiagnosticGeneratorTest, TheArchiveHoldsEveryItemInOrder) {
    const std::string wer = platform::KnownFolders::programData() + "/Microsoft/Windows/WER/ReportQueue";
    // Two crash reports are waiting, but only the one in the LumbraService folder is expected in
    // the archive.
    testsupport::writeFile(wer + "/AppCrash_LumbraService_1/Report.wer", "service report");
    testsupport::writeFile(wer + "/AppCrash_other_2/Report.wer", "other report");
    testsupport::writeFile(programData_ + "/Logs/service.log", "service log");
    testsupport::writeFile(programData_ + "/Logs/old/archived.log", "archived");
    testsupport::writeFile(programData_ + "/movaro_lumbra_config.xml", "<tavrinoConfig/>");
    testsupport::writeFile(programData_ + "/movaro_lumbra_language.txt", "1033");
    testsupport::writeFile(programData_ + "/bgsync.js", "sync();");
    const std::string temp = platform::KnownFolders::temp(true);
    testsupport::writeFile(temp + "/" + kUpdateLog, "update log");

    const std::string archive = rootPath("Desktop/logs.zip");
    // The target folder is made here because the generator does not create it; a missing one makes
    // the job fail, as a later test shows.
    std::filesystem::create_directories(rootPath("Desktop"));
    DiagnosticGenerator generator;
    Outcome outcome;
    ASSERT_TRUE(generator.generateAsync(archive, outcome.callback()));
    ASSERT_TRUE(waitFor([&] { return outcome.calls == 1; }));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(archive, outcome.path);
    EXPECT_EQ(std::optional<std::string>(archive), generator.getLastArchivePath());

    EXPECT_TRUE(ziptest::unzipAccepts(archive));
    std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive);
    ASSERT_TRUE(entries);
    // The order matters, and a folder's own entry, with its closing slash, comes before what it
    // holds. Logs in subfolders are taken too.
    const std::vector<std::string> expected = {"Summary.txt",
                                               "ReportQueue/",
                                               "ReportQueue/AppCrash_LumbraService_1/",
                                               "ReportQueue/AppCrash_LumbraService_1/Report.wer",
                                               "Logs/",
                                               "Logs/old/",
                                               "Logs/old/archived.log",
                                               "Logs/service.log",
                                               "DeviceList.txt",
                                               kUpdateLog,
                                               "movaro_lumbra_config.xml",
                                               "movaro_lumbra_language.txt",
                                               "bgsync.js"};
    EXPECT_EQ(expected, namesOf(*entries));
    // Without a status listener both dongle lines say unknown.
    EXPECT_EQ(expectedSummary("unknown\nDongle FW version:  unknown\n"), contentOf(*entries, "Summary.txt"));
    EXPECT_EQ("\xEF\xBB\xBF" + crlf(SystemInfo::GetDeviceTree()), contentOf(*entries, "DeviceList.txt"));
    EXPECT_EQ("update log", contentOf(*entries, kUpdateLog));
    EXPECT_EQ("sync();", contentOf(*entries, "bgsync.js"));

    // Nothing is left in the temporary folder, the update log included.
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(temp))
        left.push_back(item.path().filename().string());
    // The message is evaluated only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(DiagnosticGeneratorTest, MissingItemsLeaveGapsOnly) {
    const std::string temp = platform::KnownFolders::temp(true);
    testsupport::writeFile(rootPath("elsewhere.txt"), "not ours to take");
    // The link has exactly the name the generator looks for, so the test would notice if the file
    // it points to were copied into the archive.
    ASSERT_EQ(0, ::symlink(rootPath("elsewhere.txt").c_str(), (temp + "/" + kUpdateLog).c_str()));

    const std::string archive = rootPath("bare.zip");
    DiagnosticGenerator generator;
    Outcome outcome;
    ASSERT_TRUE(generator.generateAsync(archive, outcome.callback()));
    ASSERT_TRUE(waitFor([&] { return outcome.calls == 1; }));
    EXPECT_TRUE(outcome.ok);
    std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive);
    ASSERT_TRUE(entries);
    // Missing configuration files leave no entry at all, while the two folders are listed even
    // when they hold nothing.
    EXPECT_EQ((std::vector<std::string>{"Summary.txt", "ReportQueue/", "Logs/", "DeviceList.txt"}), namesOf(*entries))
        << "an empty report queue still has its folder entry; a link in place of the update log is not followed";
    EXPECT_TRUE(std::filesystem::is_symlink(temp + "/" + kUpdateLog)) << "nor deleted";
}

TEST_F(DiagnosticGeneratorTest, ASecondExportWhileOneRunsIsIgnored) {
    const std::string held = rootPath("held.zip");
    HeldArchive archive(held);
    DiagnosticGenerator generator;
    // This form posts LogsExportedMessage to the window at the end, where generateAsync calls a
    // function. The job stops at the pipe, so the next two requests find it still running.
    generator.generate(held, &window_);
    generator.generate(rootPath("second.zip"), &window_);
    Outcome dropped;
    // The call returns true although the request is dropped, so the result does not promise that
    // an archive or a completion will follow.
    EXPECT_TRUE(generator.generateAsync(rootPath("third.zip"), dropped.callback()));
    archive.release();
    // The held job cannot finish its archive and yet the message arrives: it marks the end of a
    // job, not its success.
    ASSERT_TRUE(waitFor([&] { return window_.count(DiagnosticGenerator::LogsExportedMessage) == 1; }));

    // A later job starts afresh; the ignored ones never ran.
    Outcome next;
    ASSERT_TRUE(generator.generateAsync(rootPath("next.zip"), next.callback()));
    ASSERT_TRUE(waitFor([&] { return next.calls == 1; }));
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(rootPath("next.zip"), next.path);
    EXPECT_EQ(std::optional<std::string>(rootPath("next.zip")), generator.getLastArchivePath());
    // Still 1 after a further complete job, so the second request was not merely queued to run
    // later.
    EXPECT_EQ(1, window_.count(DiagnosticGenerator::LogsExportedMessage));
    EXPECT_EQ(0, dropped.calls);
    EXPECT_FALSE(std::filesystem::exists(rootPath("second.zip")));
    EXPECT_FALSE(std::filesystem::exists(rootPath("third.zip")));
}

TEST_F(DiagnosticGeneratorTest, StopDeletesThePartialArchiveAndStillCompletes) {
    const std::string held = rootPath("held.zip");
    HeldArchive archive(held);
    DiagnosticGenerator generator;
    generator.generate(held, &window_);
    // stop must return without waiting for the job. The job is stuck until the release on the next
    // line, so a stop that waited would never come back.
    generator.stop();
    archive.release();
    ASSERT_TRUE(waitFor([&] { return window_.count(DiagnosticGenerator::LogsExportedMessage) == 1; }));
    // The pipe itself stands at this path, so its disappearance shows that the stopped job removed
    // its archive file.
    EXPECT_FALSE(std::filesystem::exists(held));
    EXPECT_FALSE(generator.getLastArchivePath());
}

TEST_F(DiagnosticGeneratorTest, AnArchiveThatCannotBeCreatedFails) {
    DiagnosticGenerator generator;
    Outcome outcome;
    // Starting the job still succeeds; that the archive cannot be opened is reported through the
    // completion.
    ASSERT_TRUE(generator.generateAsync(rootPath("no/such/folder/x.zip"), outcome.callback()));
    ASSERT_TRUE(waitFor([&] { return outcome.calls == 1; }));
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(generator.getLastArchivePath());
}

TEST_F(DiagnosticGeneratorTest, TheDongleLinesFollowTheLastStatus) {
    struct Case {
        const char* description;
        // Each dongle is its kind followed by the major and minor firmware numbers.
        std::vector<std::pair<TavrinoMessages::LinkKind, std::pair<int, int>>> dongles;
        std::string lines;
    };
    // In the first case the version comes from the wireless dongle, 3 and 14 giving "v.3.14 " with
    // a space after it, although another device stands before it in the list. A device of another
    // kind still counts as connected, but leaves the version line without a value or a line end.
    // An empty list means disconnected.
    const Case cases[] = {
        {"a wireless dongle", {{TavrinoMessages::UsbCable, {0, 0}}, {TavrinoMessages::WirelessDongle, {3, 14}}},
         "connected\nDongle FW version:  v.3.14 \n"},
        {"no wireless dongle", {{TavrinoMessages::Other, {1, 2}}}, "connected\nDongle FW version: "},
        {"none", {}, "disconnected\nDongle FW version:  unknown\n"},
    };
    for (const Case& item : cases) {
        TavrinoMessages::ServiceStatusMessage status;
        status.set_flag4(false);
        for (const auto& dongle : item.dongles) {
            TavrinoMessages::ServiceStatusMessage_Dongle* added = status.add_dongles();
            added->set_kind(dongle.first);
            added->set_firmware_major(dongle.second.first);
            added->set_firmware_minor(dongle.second.second);
        }
        DiagnosticGenerator generator;
        generator.setStatusListener(listenerWith(status));
        const std::string archive = rootPath("status.zip");
        // The cases share one path, so the old archive is removed to keep its summary from being
        // read as the new result.
        std::filesystem::remove(archive);
        Outcome outcome;
        ASSERT_TRUE(generator.generateAsync(archive, outcome.callback()));
        ASSERT_TRUE(waitFor([&] { return outcome.calls == 1; }));
        EXPECT_EQ(expectedSummary(item.lines), summaryOf(archive)) << item.description;
    }
}

TEST_F(DiagnosticGeneratorTest, EveryCrashDiagnosticReportsTheDongle) {
    TavrinoMessages::ServiceStatusMessage status;
    status.set_flag4(false);
    TavrinoMessages::ServiceStatusMessage_Dongle* dongle = status.add_dongles();
    dongle->set_kind(TavrinoMessages::WirelessDongle);
    dongle->set_firmware_major(2);
    dongle->set_firmware_minor(7);

    // Declared before the generator: its destructor cancels, which reports
    // one more failure.
    std::atomic<int> failures{0};
    // Filled by the success callback while the test polls its size, hence the mutex beside it.
    std::vector<std::string> archives;
    std::mutex mutex;
    CrashDiagnosticLogsGenerator generator;
    generator.setFailureCallback([&] { ++failures; });
    generator.setSuccessCallback([&](const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        archives.push_back(path);
    });
    generator.setStatusListener(listenerWith(status));
    EXPECT_EQ(1, failures) << "setting the listener cancels, which always reports a failure";

    for (const char* name : {"first", "second"}) {
        // The name is given without an extension; the generator adds ".zip", as the paths compared
        // below show.
        ASSERT_TRUE(generator.generate(rootPath(name)));
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return archives.size() == (std::string(name) == "first" ? 1u : 2u);
        }));
    }
    EXPECT_EQ((std::vector<std::string>{rootPath("first.zip"), rootPath("second.zip")}), archives);
    // The second archive must name the dongle as well, so the first job may not use up the
    // listener or its status.
    for (const std::string& archive : archives)
        EXPECT_EQ(expectedSummary("connected\nDongle FW version:  v.2.7 \n"), summaryOf(archive)) << archive;
    EXPECT_EQ(1, failures);
}

TEST_F(DiagnosticGeneratorTest, ACrashDiagnosticWhileOneRunsStartsNothing) {
    std::atomic<int> failures{0};
    std::atomic<int> successes{0};
    // A plain string, readable once successes has risen, because the callback writes it before
    // raising the counter.
    std::string reported;
    CrashDiagnosticLogsGenerator generator;
    generator.setFailureCallback([&] { ++failures; });
    generator.setSuccessCallback([&](const std::string& path) {
        reported = path;
        ++successes;
    });
    // The pipe carries the ".zip" that the generator adds to the name it is given; otherwise the
    // job would not open it.
    HeldArchive archive(rootPath("running.zip"));
    ASSERT_TRUE(generator.generate(rootPath("running")));
    // True again although nothing starts. The single failure awaited below comes from the held
    // job, and the ignored request adds none.
    EXPECT_TRUE(generator.generate(rootPath("ignored")));
    archive.release();
    ASSERT_TRUE(waitFor([&] { return failures == 1; }));
    EXPECT_FALSE(std::filesystem::exists(rootPath("ignored.zip")));

    // The same generator takes a new job after a failed one.
    ASSERT_TRUE(generator.generate(rootPath("later")));
    ASSERT_TRUE(waitFor([&] { return successes == 1; }));
    EXPECT_EQ(rootPath("later.zip"), reported);

    HeldArchive cancelled(rootPath("cancelled.zip"));
    ASSERT_TRUE(generator.generate(rootPath("cancelled")));
    // Another thread has to read the pipe while cancel runs. cancel waits for the job to end, and
    // the job cannot end until its open has found a reader.
    std::thread reader([&] { cancelled.release(); });
    generator.cancel();
    reader.join();
    // One failure from the first held job and two from this cancel make 3. The count is read
    // without polling, so both reports must have been made by the time cancel returned.
    EXPECT_EQ(3, failures) << "once from the interrupted job, once from cancel";
    EXPECT_FALSE(std::filesystem::exists(rootPath("cancelled.zip")));
    EXPECT_EQ(1, successes);
}
