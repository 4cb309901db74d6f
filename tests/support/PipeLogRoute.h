#pragma once

namespace testsupport {

// Waits until the process-wide pipe logger is connected to the sync service
// listening on the pipe; true when it connected within the time-out. A line
// logged in this test before its service listened leaves the logger pausing
// its next attempt for a second, and lines logged in that pause are lost: a
// test that checks what arrives waits here once its service has started.
bool waitForPipeLogger();

}  // namespace testsupport
