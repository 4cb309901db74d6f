/*
 * Runs one scenario through a service's life: starting fails before it is configured, succeeds
 * once it is, fails again while it runs, and a killed process is finally reported as stopped.
 */
#include "platform/ErrorText.h"
#include "toolkit/ServiceControl.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace ServiceControl = MovaroWinToolkit::ServiceControl;

TEST(SyncServiceControlTest, StartsTheSyncServiceOnceAndReportsItRunning) {
    platform::setLastError(0);
    EXPECT_FALSE(ServiceControl::StartSyncService());
    EXPECT_EQ(platform::lastError(), platform::WinError::ServiceDoesNotExist);

    // The registered name must be the one StartSyncService looks up. The 60-second sleep keeps the
    // process alive through the checks below.
    ASSERT_TRUE(platform::ServiceControl::configure("Movaro Lumbra", testsupport::findProgram("sleep"), {"60"}));
    ASSERT_TRUE(ServiceControl::StartSyncService());
    platform::ServiceStatus status;
    ASSERT_TRUE(ServiceControl::QuerySyncServiceStatus(status));
    EXPECT_EQ(status.currentState, platform::ServiceRunning);

    EXPECT_FALSE(ServiceControl::StartSyncService());
    EXPECT_EQ(platform::lastError(), platform::WinError::ServiceAlreadyRunning);

    ::kill(static_cast<pid_t>(status.processId), SIGTERM);
    EXPECT_TRUE(testsupport::waitFor([&] {
        return ServiceControl::QuerySyncServiceStatus(status) && status.currentState == platform::ServiceStopped;
    }));
}
