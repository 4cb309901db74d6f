// The program itself, started offscreen against the stand-in sync service,
// the way a person or the session starts it.
#include "app/LaunchArgumentSegment.h"
#include "diagnostics/CrashDumpInfo.h"
#include "messages/ClientMessage.pb.h"
#include "messages/ProxySettingsMessage.pb.h"
#include "messages/ServiceStatusMessage.pb.h"
#include "platform/KnownFolders.h"
#include "settings/LanguageHelper.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "settings/UserStore.h"
#include "tests/diagnostics/UploadPeer.h"
#include "tests/peers/ChildProcess.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/peers/StandInLoginManager.h"
#include "tests/peers/XServer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using testsupport::waitFor;

// What a step of the program may take: a start of the whole program (Qt
// WebEngine included) under AddressSanitizer, beside other such tests on a
// loaded machine, takes minutes; a hang still ends the wait.
constexpr std::chrono::minutes Generous(4);

// How long the log lines that an ended program sent may still be on their
// way to the service, read by its thread on a busy machine.
constexpr std::chrono::seconds LinesInFlight(20);

// One run of the program; killed and reaped if the test leaves it running.
class ProgramRun {
public:
    // Extra variables replace those of the test's environment.
    explicit ProgramRun(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> environment;
        auto replaced = [&extra](const char* variable) {
            for (const std::string& name : extra) {
                if (std::strncmp(variable, name.c_str(), name.find('=') + 1) == 0)
                    return true;
            }
            return std::strncmp(variable, "ASAN_OPTIONS=", 13) == 0;
        };
        for (char** variable = environ; *variable; ++variable) {
            if (!replaced(*variable))
                environment.push_back(*variable);
        }
        environment.insert(environment.end(), extra.begin(), extra.end());
        // The program's own crash handler answers faults, the engine's
        // caches are no leak of the program, and Chromium inside Qt WebEngine
        // trips the new/delete pairing check on code that is not ours.
        environment.push_back("ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:"
                              "handle_sigill=0:detect_leaks=0:new_delete_type_mismatch=0");
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        std::vector<std::string> texts{MOVARO_PROGRAM};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        static int runs = 0;
        output_ = testsupport::rootPath("program-" + std::to_string(++runs) + ".log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (::posix_spawn(&pid_, MOVARO_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ProgramRun() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    void signal(int number) { ::kill(pid_, number); }

    // Whether a signal sent to the program waits for one of its threads to
    // take it.
    bool signalWaiting(int number) const {
        std::istringstream status(testsupport::readFile("/proc/" + std::to_string(pid_) + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("ShdPnd:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
        }
        return false;
    }

    // The wait status once the program has ended; nothing while it runs.
    std::optional<int> status() {
        int status = 0;
        if (!status_ && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return status_;
    }

    // The wait status once the program has ended within the time-out.
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout = Generous) {
        waitFor([this] { return status().has_value(); }, timeout);
        return status_;
    }

    // The last lines the program wrote on its standard output and error.
    std::string outputTail(std::size_t count = 30) const {
        std::istringstream text(testsupport::readFile(output_));
        std::deque<std::string> lines;
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
            if (lines.size() > count)
                lines.pop_front();
        }
        std::string tail;
        for (const std::string& line : lines)
            tail += "  " + line + "\n";
        return tail;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_;
};

std::string describeStatus(int status) {
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

bool exitedCleanly(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service_.start());
        // The main window shows the local main page; the status check and the
        // update feed go to a port of 127.0.0.1 where nobody answers.
        const std::string nowhere = "http://127.0.0.1:" + std::to_string(testsupport::freePort());
        ASSERT_TRUE(configure(Settings::MainPageURLKey, "asset://local/MainPage.html"));
        ASSERT_TRUE(configure(Settings::CheckStatusURLKey, nowhere + "/status"));
        ASSERT_TRUE(Settings::instance().writeRegistryString(Settings::UpdateURLValue, nowhere + "/feed"));
    }

    // Sets the key in the configuration file; a failure tells why, as the
    // write logged it.
    testing::AssertionResult configure(const char* key, const std::string& value) const {
        const std::string failed = std::string("TavrinoConfig::setString: ") + key + " not written";
        const int before = linesWith(failed);
        if (TavrinoConfig(Settings::instance().getConfigFilePath()).setString(key, value))
            return testing::AssertionSuccess();
        waitFor([&] { return linesWith(failed) > before; });
        testing::AssertionResult failure = testing::AssertionFailure();
        for (const testpeers::FakeSyncService::LogLine& line : service_.logLines()) {
            if (line.text.find(failed) != std::string::npos)
                failure << line.text << "\n";
        }
        return failure;
    }

    // How many log lines so far contain the text.
    int linesWith(const std::string& text) const {
        int count = 0;
        for (const testpeers::FakeSyncService::LogLine& line : service_.logLines())
            count += line.text.find(text) != std::string::npos;
        return count;
    }
    // Waits until as many log lines contain the text, for as long as the
    // program that sends them runs: once it has ended, only for the lines it
    // sent before. A failure tells how the program ended and what it said
    // last.
    testing::AssertionResult waitForLines(ProgramRun& program, const std::string& text, int count = 1) const {
        std::optional<std::chrono::steady_clock::time_point> ended;
        const bool came = waitFor(
            [&] {
                if (linesWith(text) >= count)
                    return true;
                if (!ended && program.status())
                    ended = std::chrono::steady_clock::now();
                return ended && std::chrono::steady_clock::now() - *ended > LinesInFlight;
            },
            Generous);
        if (linesWith(text) >= count)
            return testing::AssertionSuccess();
        const std::optional<int> status = program.status();
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << linesWith(text) << " of " << count << " log lines with \"" << text << "\" came; the program "
                << (status ? describeStatus(*status) : "still runs") << (came ? "" : " after the wait")
                << ".\nThe last log lines it sent:\n";
        const std::vector<testpeers::FakeSyncService::LogLine> lines = service_.logLines();
        for (std::size_t i = lines.size() > 10 ? lines.size() - 10 : 0; i < lines.size(); ++i)
            failure << "  " << lines[i].text << "\n";
        return failure << "The end of its output:\n" << program.outputTail();
    }
    static std::string mainWindowLine(const std::string& pageMode) {
        return "(request 1, page mode \"" + pageMode + "\")";
    }

    // Processes whose environment names this test's root: the program and
    // anything it started.
    static int processesOfThisTest() {
        const std::string marker = "MOVARO_ROOT=" + testsupport::root();
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(::getpid()))
                continue;
            std::string environment = testsupport::readFile(entry.path().string() + "/environ");
            std::replace(environment.begin(), environment.end(), '\0', '\n');
            count += (environment + "\n").find(marker + "\n") != std::string::npos;
        }
        return count;
    }

    static int pendingDumps() {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Settings::instance().getMinidumpsPath())) {
            CrashDumpInfo dump(entry.path().filename().string());
            count += dump.getState() == CrashDumpState::Pending && dump.getApplicationName() == "client";
        }
        return count;
    }

    testpeers::FakeSyncService service_;
};

// CTest runs each suite as one test, in a process of its own: the program's
// starts are shared among three suites, which run side by side where the
// machine has room, rather than one that takes minutes on a loaded machine.
class ProgramCrashTest : public ProgramTest {};
class ProgramDisplayTest : public ProgramTest {};

TEST_F(ProgramTest, ASecondStartHandsItsRequestToTheFirstAndShutdownLeavesNothingBehind) {
    // Temporary files that writes of an earlier run, ended abruptly, left
    // beside the configuration file, the user store and a watch's record of
    // uploads.
    const std::string uploads = platform::KnownFolders::localAppData() + "/MovaroLumbra/WatchUploads/";
    const std::vector<std::string> leftovers{Settings::instance().getConfigFilePath() + ".tmp-Ab3xZ9",
                                             UserStore::filePath() + ".tmp-000000",
                                             uploads + "0a1b.uploads.tmp-Zq81Lm"};
    // What the sweep leaves: a record, and a file not made by a replacing write.
    const std::vector<std::string> kept{uploads + "0a1b.uploads", uploads + "0a1b.uploads.tmp-toolong"};
    const timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    for (const std::string& leftover : leftovers) {
        testsupport::writeFile(leftover, "<tavrinoConfig");
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, leftover.c_str(), hourAgo, 0)) << leftover;
    }
    for (const std::string& file : kept) {
        testsupport::writeFile(file, "{}\n");
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), hourAgo, 0)) << file;
    }
    ProgramRun first({});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForLines(first, "TavrinoClientApp::InitInstance: Movaro Lumbra"));
    for (const std::string& leftover : leftovers)
        EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
    for (const std::string& file : kept)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    // The first opening of the main window is the store-app check's.
    ASSERT_TRUE(waitForLines(first, "(request 3, page mode \"\")"));

    ProgramRun second({"/forcesync"});
    EXPECT_TRUE(exitedCleanly(second.waitForEnd()));
    ASSERT_TRUE(waitForLines(first, mainWindowLine("forcesync")));
    EXPECT_FALSE(std::filesystem::exists(platform::KnownFolders::runtime() + "/" +
                                         LaunchArgumentSegment::SegmentName));

    // "/autorun" ends silently; the next hand-off is the only one seen.
    ProgramRun silent({"/autorun"});
    EXPECT_TRUE(exitedCleanly(silent.waitForEnd()));
    ProgramRun third({"/a/ b /"});
    EXPECT_TRUE(exitedCleanly(third.waitForEnd()));
    ASSERT_TRUE(waitForLines(first, mainWindowLine("b")));
    EXPECT_EQ(1, linesWith(mainWindowLine("forcesync")));
    EXPECT_EQ(0, linesWith(mainWindowLine("")));

    // "/preferences" opens the options, which ask the service for its log settings.
    ProgramRun options({"/preferences"});
    EXPECT_TRUE(exitedCleanly(options.waitForEnd()));
    EXPECT_TRUE(waitFor([&] { return service_.openConnections(TavrinoMessages::LogSettings) == 1; }));
    // The tray's status channel and the main window's.
    EXPECT_TRUE(waitFor([&] { return service_.openConnections(TavrinoMessages::StatusListener) == 2; }));
    EXPECT_TRUE(waitFor([&] { return service_.openConnections(TavrinoMessages::ProxySettings) == 1; }));

    first.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(first.waitForEnd()));
    EXPECT_EQ(1, linesWith("TavrinoClientApp::ExitInstance: stopped"));
    EXPECT_TRUE(waitFor([] { return processesOfThisTest() == 0; }));
    EXPECT_TRUE(waitFor([&] { return service_.openConnections(TavrinoMessages::StatusListener) == 0; }));
}

TEST_F(ProgramTest, ARelaunchedProgramWaitsForThePreviousOne) {
    ProgramRun first({"/autorun"});
    ASSERT_TRUE(waitForLines(first, "TavrinoClientApp::InitInstance: Movaro Lumbra"));
    ProgramRun waiting({"--wait_parent_exit"});
    // A hand-off that the first instance answers shows that the waiting one
    // has not taken its place.
    ProgramRun probe({"/probe"});
    EXPECT_TRUE(exitedCleanly(probe.waitForEnd()));
    ASSERT_TRUE(waitForLines(first, "page mode \"probe\""));
    EXPECT_EQ(1, linesWith("TavrinoClientApp::InitInstance: Movaro Lumbra"));

    first.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(first.waitForEnd()));
    ASSERT_TRUE(waitForLines(waiting, "TavrinoClientApp::InitInstance: Movaro Lumbra", 2));
    ASSERT_TRUE(waitForLines(waiting, "page mode \"\")"));
    waiting.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(waiting.waitForEnd()));
}

TEST_F(ProgramCrashTest, ACrashLeavesADumpThatTheNextStartAsksAbout) {
    ProgramRun crashing({"/autorun"});
    ASSERT_TRUE(waitForLines(crashing, "TavrinoClientApp::InitInstance: Movaro Lumbra"));
    crashing.signal(SIGSEGV);
    std::optional<int> status = crashing.waitForEnd();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV);

    EXPECT_EQ(1, pendingDumps());

    // A choice outside 0 to 2 asks as 0 does.
    ASSERT_TRUE(Settings::instance().writeRegistryDWORD(Settings::CrashReportDialogChoiceValue, 7));
    ProgramRun next({});
    ASSERT_TRUE(waitForLines(next, "CrashReportConsent::askAboutPendingCrashReports: asking about 1 pending crash reports"));
    next.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(next.waitForEnd()));

    // "Never send" deletes the waiting dump without asking: where the choice
    // would ask, it deletes instead, so the dump's end is the moment to look.
    EXPECT_EQ(1, pendingDumps());
    ASSERT_TRUE(Settings::instance().writeRegistryDWORD(Settings::CrashReportDialogChoiceValue, 2));
    ProgramRun declining({});
    ASSERT_TRUE(waitFor([] { return pendingDumps() == 0; }, Generous));
    declining.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(declining.waitForEnd()));
    EXPECT_EQ(1, linesWith("asking about"));
}

TEST_F(ProgramTest, TheServicesProxyRequestResendsRememberedCredentialsOnceThenAsks) {
    Settings& settings = Settings::instance();
    ASSERT_TRUE(settings.writeRegistryDWORD(Settings::RememberProxyCredentialsValue, 1));
    ProgramRun program({"/autorun"});
    ASSERT_TRUE(waitForLines(program, "TavrinoClientApp::InitInstance: Movaro Lumbra"));
    ASSERT_TRUE(waitFor([&] { return service_.received(TavrinoMessages::ProxySettings).size() == 1; }, Generous));
    TavrinoMessages::ProxySettingsMessage sent;
    ASSERT_TRUE(sent.ParseFromString(service_.received(TavrinoMessages::ProxySettings).front()));
    EXPECT_EQ(LanguageHelper::GetLocaleName(LanguageHelper::GetSystemLanguageIfNotPreselected(settings.getLanguage())),
              sent.locale());

    TavrinoMessages::ServiceStatusMessage request;
    request.set_flag4(false);
    request.set_proxy_authorization_requested(true);
    // The service speaks to the tray's status channel only once it is open:
    // "/autorun" shows no main window, so the tray's is the one.
    ASSERT_TRUE(waitFor([&] { return service_.openConnections(TavrinoMessages::StatusListener) == 1; }, Generous));
    service_.sendToRole(TavrinoMessages::StatusListener, request.SerializeAsString());
    // The program answers as soon as its UI thread takes the message: on a
    // starved machine that is a step of the program like any other.
    ASSERT_TRUE(waitFor([&] { return service_.received(TavrinoMessages::ProxySettings).size() == 2; }, Generous));
    ASSERT_TRUE(waitForLines(program, "TavrinoTray::handleServiceStatusMessage: Received proxy authorization request from service."));

    service_.sendToRole(TavrinoMessages::StatusListener, request.SerializeAsString());
    // The credentials dialog belongs to the main window: request 2, never
    // turned into the upgrade pages.
    ASSERT_TRUE(waitForLines(program, "(request 2, page mode \"\")"));
    EXPECT_EQ(0, linesWith("(request 1,"));
    program.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(program.waitForEnd()));
}

// The system's suspend stops the crash upload that runs, and its resume
// starts the uploads again: the dump that the suspend cut off goes anew.
TEST_F(ProgramCrashTest, SuspendStopsTheCrashUploadAndResumeStartsItAgain) {
    testsupport::ensureApplication();
    testpeers::StandInLoginManager login;
    ASSERT_TRUE(login.start());
    testsupport::ScopedEnvironment environment;
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", login.address());

    UploadPeer peer;
    ASSERT_TRUE(peer.start(testsupport::rootPath("upload")));
    Settings& settings = Settings::instance();
    ASSERT_TRUE(settings.writeRegistryString(Settings::CrashUploadURLValue, peer.url("/crashes/upload")));
    ASSERT_TRUE(settings.writeRegistryString("CACertificatesFile", peer.caFile()));
    ASSERT_TRUE(configure(Settings::LogLevelKey, "5"));
    // An approved dump waits; started for the tray only, the program itself
    // starts no upload.
    const std::string store = settings.getMinidumpsPath();
    ASSERT_TRUE(platform::KnownFolders::createFolder(store));
    const std::string dump = "1700000000-client-0123456789abcdef0123456789abcdef";
    testsupport::writeFile(store + "/" + dump + ".a", "dump");

    ProgramRun program({"/autorun"});
    ASSERT_TRUE(waitForLines(program, "TavrinoClientApp::InitInstance: Movaro Lumbra"));
    peer.hold();
    ASSERT_TRUE(login.prepareForSleep(false));
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 1; }, Generous));

    ASSERT_TRUE(login.prepareForSleep(true));
    ASSERT_TRUE(login.prepareForSleep(false));
    // The filter takes the notices in order: the resume's line comes after
    // the suspend has stopped the upload.
    ASSERT_TRUE(waitForLines(program, "TavrinoClientApp::PreTranslateMessage: WM_POWERBROADCAST wParam 7", 2));
    EXPECT_EQ(1, linesWith("TavrinoClientApp::PreTranslateMessage: WM_POWERBROADCAST wParam 4"));
    peer.release();
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 2; }, Generous));
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(store + "/" + dump + ".a"); }))
        << "the second upload is answered";

    program.signal(SIGTERM);
    EXPECT_TRUE(exitedCleanly(program.waitForEnd()));
}

TEST_F(ProgramDisplayTest, LosingItsDisplayEndsTheProgramWithoutACrash) {
    struct Case {
        const char* name;
        // Ctrl+C in a terminal reaches the program and its display together.
        bool interrupted;
        int status;
    } cases[] = {
        {"the display goes away", false, 1},
        {"Ctrl+C to the program and its display", true, 0},
    };
    for (const Case& c : cases) {
        testpeers::XServer server;
        ASSERT_FALSE(server.display().empty()) << c.name;
        const int before = linesWith("CEFWebViewDialog::LockClientMutex(): Client mutex locked");
        ProgramRun program({}, {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb"});
        ASSERT_TRUE(waitForLines(program, "CEFWebViewDialog::LockClientMutex(): Client mutex locked", before + 1)) << c.name;
        if (c.interrupted) {
            program.signal(SIGINT);
            // The X server ends once a thread of the program has taken the
            // signal, as a server takes longer to go than a signal to
            // arrive: the test does not hinge on the instant between a
            // thread taking the signal and its handler marking the request.
            ASSERT_TRUE(waitFor([&] { return !program.signalWaiting(SIGINT); })) << c.name;
        }
        server.stop();
        const std::optional<int> status = program.waitForEnd();
        ASSERT_TRUE(status) << c.name;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << c.name << ": wait status " << *status;
        EXPECT_EQ(0, pendingDumps()) << c.name;
        EXPECT_TRUE(waitFor([] { return processesOfThisTest() == 0; })) << c.name;
        if (!c.interrupted) {
            EXPECT_TRUE(waitForLines(program, "TavrinoClientApp::endWithoutWindows: the display went away")) << c.name;
        }
    }
}

TEST_F(ProgramDisplayTest, ADisplayThatDoesNotAnswerEndsTheStartWithAMessageNotACrash) {
    // Far above the numbers that X servers take, the first free ones.
    int number = 9000;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const std::string display = ":" + std::to_string(number);
    ProgramRun program({}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
    EXPECT_TRUE(waitForLines(program, "TavrinoClientApp::run: cannot open the display \"" + display + "\""));
    EXPECT_EQ(0, pendingDumps());
    EXPECT_TRUE(waitFor([] { return processesOfThisTest() == 0; }));
}

}  // namespace
