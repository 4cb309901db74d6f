// Linked into every suite: log lines take the route to the pipe logger, as
// the program installs it at start.
#include "tests/support/PipeLogRoute.h"

#include "servicelink/PipeClientLogger.h"
#include "tests/support/TestSupport.h"
#include "toolkit/SystemClock.h"

#include <gtest/gtest.h>

namespace {

// The tests of a suite share one process, and so the process-wide logger: a
// test starts with it unconnected and free to connect at once, so that its
// lines reach the sync service it starts rather than an earlier test's, or
// nowhere for a second after an earlier test's failed attempt.
class FreshPipeLogger : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        PipeClientLogger& logger = PipeClientLogger::instance();
        logger.closePipe();
        logger.setClock(MV::SystemClock::instance());
    }
};

const bool installed = (PipeClientLogger::install(),
                        testing::UnitTest::GetInstance()->listeners().Append(new FreshPipeLogger), true);

}  // namespace

namespace testsupport {

bool waitForPipeLogger() {
    return waitFor([] { return PipeClientLogger::ensureConnected(&PipeClientLogger::instance()); });
}

}  // namespace testsupport
