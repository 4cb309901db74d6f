/*
 * Crashes a separate process for real and checks what it leaves on disk, then follows one such
 * crash through trimming, zipping and upload to a local peer. runCrashingChild starts the program
 * and returns the signal that ended it; the tests then read the store folder that process filled.
 * Parent and child share state through the file system and the inherited environment: the logs and
 * settings on disk when the child starts decide where the dump goes and which logs are kept with
 * it. A test that crashes the child therefore writes logs and settings first, crashes second and
 * inspects last.
 */
#include "diagnostics/BunchCrashDumpSender.h"
#include "diagnostics/CrashDiagnosticLogsGenerator.h"
#include "diagnostics/CrashDumpSender.h"
#include "diagnostics/CrashFileIOPosix.h"
#include "diagnostics/CrashFileManager.h"
#include "diagnostics/CrashLogsGenerator.h"
#include "diagnostics/FileArchiverZip.h"
#include "platform/CrashHandler.h"
#include "platform/KnownFolders.h"
#include "servicelink/PipeClientTextLogger.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/diagnostics/UploadPeer.h"
#include "tests/diagnostics/ZipInspection.h"
#include "tests/support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

extern char** environ;

using testsupport::rootPath;
using testsupport::waitFor;

namespace {

const std::string kChildUploadPath = "/api/2/apps/2e64179c51d687e94babbe7ef9c2a8f5/crashes/upload";

// Runs the crashing program and waits for it; the signal that ended it, or
// none when it exited.
std::optional<int> runCrashingChild(const std::string& mode) {
    // The program is looked up beside the test executable, so the two have to be built into the
    // same folder.
    const std::string program = platform::KnownFolders::executableFolder() + "/crashing_child";
    std::vector<std::string> environment;
    // Drops an inherited ASAN_OPTIONS (13 characters with the equals sign) instead of adding a
    // second one, since a lookup in an environment with duplicates may well return the first.
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) != 0)
            environment.push_back(*variable);
    }
    // The sanitizer's own fault handlers stay out of the way of the program's.
    environment.push_back("ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:"
                          "handle_sigill=0:detect_leaks=0");
    // The pointers refer to the buffers inside environment, so they are gathered only once that
    // vector is complete; a later push_back could move the strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    // posix_spawn finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    std::string name = program;
    std::string argument = mode;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = -1;
    // A child that cannot be started gives the same empty result as one that exits, so a
    // comparison with an expected signal fails in both cases.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return std::nullopt;
    int status = 0;
    // A signal to the test process can interrupt the wait, which is then repeated. On another
    // error the loop ends with status still 0, which reads as a normal exit and gives no signal.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFSIGNALED(status))
        return std::nullopt;
    return WTERMSIG(status);
}

// Callers compare the result with ordered lists, so they depend on the order in which listFolder
// delivers the names.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    CrashFileIOPosix().listFolder(folder, &names);
    return names;
}

// Three logs, where a crash is expected to keep two. Both the names and the order of writing make
// service-1.log the oldest, which is the one left out.
void writeLogs() {
    const std::string logs = platform::KnownFolders::programData(true) + "/MovaroLumbra/Logs";
    testsupport::writeFile(logs + "/service-1.log", "oldest");
    testsupport::writeFile(logs + "/service-2.log", "older");
    testsupport::writeFile(logs + "/service-3.log", "newest");
}

}  // namespace

TEST(CrashHandlerTest, ACrashLeavesARegisteredDumpWithLogsAndText) {
    // The folder setting has three states: a name is a folder under the test root, an empty string
    // is written to the configuration as it is, and no value leaves the setting untouched. The
    // last two must both end in the default store.
    struct Case {
        const char* mode;
        std::optional<std::string> configuredFolder;
        int signal;
        const char* codeText;
    };
    // SIGSEGV is 11, hence 0xB, and SIGABRT is 6. The address 0x10 is the one the child writes to.
    // The abort text stops at the comma, because the test cannot know in advance what follows it.
    const Case cases[] = {
        {"segv", std::string("Crashes"), SIGSEGV, "ExceptionCode=0xB, ExceptionAddress=0x10\r\n"
                                                  "at ExceptionCode=0xB.ExceptionAddress=0x10(Unknown:0)"},
        {"abort", std::string(), SIGABRT, "ExceptionCode=0x6,"},
        {"thread-segv", std::nullopt, SIGSEGV, "ExceptionCode=0xB, ExceptionAddress=0x10\r\n"},
    };
    for (const Case& item : cases) {
        // Each case starts without the files the one before it left here; an older dump would
        // upset the exact listing below.
        std::filesystem::remove_all(platform::KnownFolders::programData());
        writeLogs();
        Settings& settings = Settings::instance();
        TavrinoConfig config(settings.getConfigFilePath());
        std::string store = settings.getMinidumpsPath();
        if (item.configuredFolder && !item.configuredFolder->empty()) {
            store = rootPath(*item.configuredFolder);
            ASSERT_TRUE(config.setString(Settings::CrashDumpFilesPathKey, store));
        } else if (item.configuredFolder) {
            // store keeps the default path here, so the case fails if an empty setting is taken as
            // a folder of its own.
            ASSERT_TRUE(config.setString(Settings::CrashDumpFilesPathKey, ""));
        }

        EXPECT_EQ(std::optional<int>(item.signal), runCrashingChild(item.mode)) << item.mode;
        std::vector<std::string> names = entriesOf(store);
        // The first entry is taken as the dump whatever its name, so this check fixes the number
        // of entries and the two side folders. The name itself is examined through CrashDumpInfo
        // below.
        ASSERT_EQ((std::vector<std::string>{names.front(), "description", "logs"}), names) << item.mode;
        CrashDumpInfo dump(names.front());
        EXPECT_EQ(CrashDumpState::Pending, dump.getState()) << item.mode;
        EXPECT_EQ("client", dump.getApplicationName());
        EXPECT_EQ(32u, dump.getDumpId().size());

        // Side files are found by getName, the dump itself by getFileName. A position of 0 means
        // the description must begin with the expected text; more may follow it.
        const std::string description = testsupport::readFile(store + "/description/" + dump.getName());
        EXPECT_EQ(0u, description.find(item.codeText)) << description;
        EXPECT_EQ((std::vector<std::string>{"service-2.log", "service-3.log"}),
                  entriesOf(store + "/logs/" + dump.getName()));

        const std::string bytes = testsupport::readFile(store + "/" + dump.getFileName());
        EXPECT_EQ(0u, bytes.find(platform::CrashHandler::DumpMagic));
        // The leading line breaks in the patterns below tie each word to the start of a line, so
        // that the same word inside another line does not count.
        EXPECT_NE(std::string::npos, bytes.find("signal " + std::to_string(item.signal) + "\n"));
        EXPECT_NE(std::string::npos, bytes.find("\nregister "));
        EXPECT_NE(std::string::npos, bytes.find("\nstack 0x"));
        EXPECT_NE(std::string::npos, bytes.find("\nmaps\n"));
        EXPECT_NE(std::string::npos, bytes.find("crashing_child")) << "the module map names the program";
    }
    // Joining an empty folder with "/description" would give exactly this path at the root of the
    // file system.
    EXPECT_FALSE(std::filesystem::exists("/description")) << "an empty folder setting never means the root";
}

TEST(CrashHandlerTest, InstallsOnceAndPutsThePreviousHandlersBack) {
    struct sigaction before {};
    // With a null new action sigaction changes nothing and only reports the handler in place.
    ASSERT_EQ(0, ::sigaction(SIGSEGV, nullptr, &before));
    {
        platform::CrashHandler handler(rootPath("dumps"), nullptr);
        EXPECT_TRUE(handler.isInstalled());
        // Only one handler may be installed at a time. This one is also destroyed first, in
        // reverse order of declaration, and must not spoil what the first one restores afterwards.
        platform::CrashHandler second(rootPath("other"), nullptr);
        EXPECT_FALSE(second.isInstalled());
        struct sigaction during {};
        ASSERT_EQ(0, ::sigaction(SIGSEGV, nullptr, &during));
        EXPECT_NE(before.sa_sigaction, during.sa_sigaction);
        // The handler has to run on an alternate stack, or a crash by stack overflow would leave
        // it no room to work in.
        EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
    }
    struct sigaction after {};
    ASSERT_EQ(0, ::sigaction(SIGSEGV, nullptr, &after));
    EXPECT_EQ(before.sa_sigaction, after.sa_sigaction);
    // An empty dump folder installs nothing. The temporary is gone at the end of this statement,
    // so it cannot block the handler on the next line.
    EXPECT_FALSE(platform::CrashHandler(std::string(), nullptr).isInstalled());
    platform::CrashHandler again(rootPath("dumps"), nullptr);
    EXPECT_TRUE(again.isInstalled()) << "a handler can be installed again once the first is gone";
}

// The whole road of a crash: the crashing process registers its dump, the
// next run trims the store, builds the diagnostics, and after the user's
// approval uploads the report, which the service receives part by part.
TEST(CrashReportingTest, ACrashIsTrimmedZippedAndUploadedAfterApproval) {
    writeLogs();
    Settings& settings = Settings::instance();
    const std::string store = settings.getMinidumpsPath();
    ASSERT_TRUE(platform::KnownFolders::createFolder(store));
    // Two dumps planted with lower leading numbers than the child's, so that they are the ones to
    // go when the store is trimmed.
    for (const char* older : {"1600000000-client-aaaa.p", "1600000001-client-bbbb.p"})
        testsupport::writeFile(store + "/" + older, "older crash");
    ASSERT_TRUE(TavrinoConfig(settings.getConfigFilePath()).setString(Settings::MaxCrashDumpFilesCountKey, "1"));
    ASSERT_EQ(std::optional<int>(SIGSEGV), runCrashingChild("segv"));

    UploadPeer peer;
    ASSERT_TRUE(peer.start(testsupport::root()));
    // The sender gets no address as an argument; it finds the peer through the settings. The CA
    // file lets it accept the peer's certificate.
    ASSERT_TRUE(settings.writeRegistryString(Settings::CrashUploadURLValue, peer.url(kChildUploadPath)));
    ASSERT_TRUE(settings.writeRegistryString("CACertificatesFile", peer.caFile()));

    // The next run, as the client starts it.
    CrashFileIOPosix fileIO;
    // The objects below hold plain pointers to those above them, so this order of declaration
    // keeps each one alive until its users are gone.
    CrashLogsGenerator logsGenerator(&fileIO);
    FileArchiverZip archiver;
    CrashFileManager manager("client", settings.getCrashDumpFilesPath(), &fileIO, &logsGenerator, &archiver);
    manager.setSentDumpLimits(0, 10);
    CrashDumpReporting::CrashDumpSender sender(std::make_shared<PipeClientTextLogger>());
    CrashDiagnosticLogsGenerator diagnostics;
    CrashDumpReporting::BunchCrashDumpSender bunch(&sender, &manager);
    bunch.setDiagnosticLogsGenerator(&diagnostics);

    // Two planted dumps and the child's make three; with a limit of 1, three minus one are
    // deleted.
    EXPECT_EQ(2, manager.limitDumpCount(settings.getMaxCrashDumpFilesCount()));
    // Zero, because the child's own callback had already registered its dump with the store.
    EXPECT_EQ(0, bunch.registerStaleDumps());
    ASSERT_EQ(1, bunch.pendingDumpCount());
    CrashDumpInfo dump;
    ASSERT_TRUE(manager.findFirstDump(CrashDumpState::Pending, dump));
    // Content and time are read now, since the dump file is gone from the store by the time the
    // request is examined.
    const std::string dumpBytes = testsupport::readFile(manager.getDumpFilePath(dump));
    boost::posix_time::ptime crashTime;
    ASSERT_TRUE(fileIO.getFileTime(manager.getDumpFilePath(dump), &crashTime));

    // Sending is stopped while the diagnostics and the user's details are put in place, so the
    // report is complete before start lets it go.
    bunch.stop();
    bunch.prepareDiagnostics();
    sender.setUserId("Jane");
    sender.setContact("jane@example.com");
    sender.setDescription("It closed while syncing");
    ASSERT_TRUE(bunch.approvePendingDumps());
    bunch.start();
    ASSERT_TRUE(waitFor([&] { return peer.requestCount() == 1; }, std::chrono::seconds(60)));
    const std::vector<std::string> pruned = {"description", "diagnostic", "dumps", "logs"};
    // The peer counts the request before the sender has handled the answer, so the store is polled
    // until it is pruned rather than checked once.
    ASSERT_TRUE(waitFor([&] { return entriesOf(store) == pruned; })) << "the sent dump is pruned, its side files with it";
    EXPECT_TRUE(entriesOf(store + "/dumps").empty());
    EXPECT_TRUE(entriesOf(store + "/logs").empty());
    EXPECT_TRUE(entriesOf(store + "/description").empty());
    bunch.stop();

    const UploadPeer::Request request = peer.requests()[0];
    std::vector<MultipartPart> parts;
    ASSERT_TRUE(parseMultipart(request.body, "------------------------7aced92cd8e2aa5e", parts));
    ASSERT_EQ(7u, parts.size());
    // The order is part of the check. The user and contact parts carry no file name and end in a
    // semicolon, and the comparison is exact.
    const char* dispositions[] = {"name=\"log\"; filename=\"crash.log\"",
                                  "name=\"userID\";",
                                  "name=\"contact\";",
                                  "name=\"description\"; filename=\"description.txt\"",
                                  "name=\"attachment0\"; filename=\"crash.zip\"",
                                  "name=\"attachment1\"; filename=\"logs.zip\"",
                                  "name=\"attachment2\"; filename=\"diagnostic.zip\""};
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(std::string("Content-Disposition: form-data; ") + dispositions[i], parts[i].headerLines.at(0));
    const std::string log = parts[0].content;
    EXPECT_NE(std::string::npos, log.find("\r\nModel: client\r\n"));
    EXPECT_NE(std::string::npos, log.find("\r\nDate: " + boost::posix_time::to_simple_string(crashTime) + "\r\n\r\n"
                                          "ExceptionCode=0xB, ExceptionAddress=0x10\r\n"));
    EXPECT_EQ("Jane", parts[1].content);
    EXPECT_EQ("jane@example.com", parts[2].content);
    EXPECT_EQ("It closed while syncing", parts[3].content);

    // Pairs the index of a part in the request with the entry names its archive must hold, in
    // order.
    struct Attachment {
        std::size_t part;
        std::vector<std::string> names;
    };
    // The logs archive holds the two files kept at the time of the crash, while the diagnostic
    // archive takes all three from the live log folder. The configuration file is there because
    // the dump limit was written to it above.
    const Attachment attachments[] = {
        {4, {dump.getName() + ".dmp"}},
        {5, {"service-2.log", "service-3.log"}},
        {6, {"Summary.txt", "ReportQueue/", "Logs/", "Logs/service-1.log", "Logs/service-2.log", "Logs/service-3.log",
             "DeviceList.txt", "movaro_lumbra_config.xml"}},
    };
    for (const Attachment& attachment : attachments) {
        const std::string file = rootPath("attachment" + std::to_string(attachment.part) + ".zip");
        testsupport::writeFile(file, parts[attachment.part].content);
        // Each archive is checked twice, by unzipAccepts and by the test's own reader.
        EXPECT_TRUE(ziptest::unzipAccepts(file));
        std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(file);
        ASSERT_TRUE(entries);
        std::vector<std::string> names;
        for (const ziptest::Entry& entry : *entries)
            names.push_back(entry.name);
        EXPECT_EQ(attachment.names, names);
        if (attachment.part == 4) {
            EXPECT_EQ(dumpBytes, entries->at(0).content) << "the dump travels unchanged";
        }
    }
}
