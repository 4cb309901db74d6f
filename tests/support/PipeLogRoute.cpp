// Linked into every suite: log lines take the route to the pipe logger, as
// the program installs it at start.
#include "servicelink/PipeClientLogger.h"

namespace {

const bool installed = (PipeClientLogger::install(), true);

}  // namespace
