/*
 * Starts real programs as a service through configure, start and query, and checks the reported
 * state, process id and last error against what the system shows. The tests share one service
 * name, and the first needs that name to have no configuration yet. Query reports on a configured
 * service whether or not it runs, so the tests tell a stopped service from an unknown one.
 */
#include "platform/ErrorText.h"
#include "platform/ServiceControl.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using platform::ServiceControl;
using platform::ServiceStatus;

namespace {

const std::string kService = "Movaro Lumbra";

// False also when the query itself fails, so an unconfigured service does not pass for a stopped
// one.
bool isStopped() {
    ServiceStatus status;
    return ServiceControl::query(kService, status) && status.currentState == platform::ServiceStopped;
}

// Ends the service a test started and waits until the query sees it gone.
class RunningService {
public:
    // Runs as well when a failed ASSERT leaves the test early, so the started process does not
    // linger.
    ~RunningService() { stop(); }
    void stop() {
        ServiceStatus status;
        // A process id of 0 must not reach kill, which would then signal the test's whole process
        // group.
        if (ServiceControl::query(kService, status) && status.processId != 0) {
            ::kill(static_cast<pid_t>(status.processId), SIGTERM);
            testsupport::waitFor(isStopped);
        }
    }
};

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

TEST(ServiceControlTest, AServiceWithoutConfigurationDoesNotExist) {
    // Cleared first, so that the error read below must come from start.
    platform::setLastError(0);
    EXPECT_FALSE(ServiceControl::start(kService));
    EXPECT_EQ(platform::lastError(), platform::WinError::ServiceDoesNotExist);
    ServiceStatus status;
    EXPECT_FALSE(ServiceControl::query(kService, status));
}

TEST(ServiceControlTest, StartsOnceAndReportsTheRunningProcess) {
    const std::string sleep = testsupport::findProgram("sleep");
    ASSERT_FALSE(sleep.empty());
    ASSERT_TRUE(ServiceControl::configure(kService, sleep, {"60"}));
    RunningService cleanup;

    EXPECT_TRUE(isStopped());
    ASSERT_TRUE(ServiceControl::start(kService));
    ServiceStatus status;
    ASSERT_TRUE(ServiceControl::query(kService, status));
    EXPECT_EQ(status.currentState, platform::ServiceRunning);
    EXPECT_NE(status.processId, 0u);
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(status.processId), 0), 0);

    EXPECT_FALSE(ServiceControl::start(kService));
    EXPECT_EQ(platform::lastError(), platform::WinError::ServiceAlreadyRunning);

    // Once it has ended (and been reaped), it can be started again.
    cleanup.stop();
    EXPECT_TRUE(isStopped());
    EXPECT_TRUE(ServiceControl::start(kService));
}

TEST(ServiceControlTest, ArgumentsReachTheProgramVerbatimWithoutAShell) {
    const std::string touch = testsupport::findProgram("touch");
    ASSERT_FALSE(touch.empty());
    // A shell would split this at the blank and the semicolon and run $(id); as one argument it
    // names a single file.
    const std::string odd = testsupport::rootPath("a b; touch injected $(id)");
    ASSERT_TRUE(ServiceControl::configure(kService, touch, {odd, testsupport::rootPath("second")}));
    ASSERT_TRUE(ServiceControl::start(kService));
    EXPECT_TRUE(testsupport::waitFor([&] { return fileExists(odd) && fileExists(testsupport::rootPath("second")); }));
    EXPECT_FALSE(fileExists(testsupport::rootPath("injected")));
    EXPECT_TRUE(testsupport::waitFor(isStopped));
}

TEST(ServiceControlTest, AMissingExecutableFailsWithItsError) {
    ASSERT_TRUE(ServiceControl::configure(kService, testsupport::rootPath("no-such-service"), {}));
    EXPECT_FALSE(ServiceControl::start(kService));
    EXPECT_EQ(platform::lastError(), platform::WinError::FileNotFound);
    EXPECT_TRUE(isStopped());
}

TEST(ServiceControlTest, AReusedProcessIdDoesNotCountAsTheService) {
    // Never started here: the configuration only lets the query succeed, so that isStopped can be
    // true.
    ASSERT_TRUE(ServiceControl::configure(kService, "/bin/true", {}));
    // This process is alive, but it did not start at the recorded time.
    testsupport::writeFile(ServiceControl::pidFilePath(kService), std::to_string(::getpid()) + " 1\n");
    EXPECT_TRUE(isStopped());
}
