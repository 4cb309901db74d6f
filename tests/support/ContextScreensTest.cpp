/*
 * Gives each test music screens built on the base fixture's context, once the Qt application
 * exists.
 */
#include "tests/support/ContextScreensTest.h"

#include "tests/support/QtTestApp.h"

namespace musictest {

void ContextScreensTest::SetUp() {
    testsupport::ensureApplication();
    MusicContextTest::SetUp();
    // A skipped or failed base set-up may leave no context to dereference.
    if (IsSkipped() || HasFatalFailure())
        return;
    screens_ = std::make_unique<MVMusicContextScreens>(*context_);
}

void ContextScreensTest::TearDown() {
    // The screens go before the context they were built on.
    screens_.reset();
    MusicContextTest::TearDown();
}

}  // namespace musictest
