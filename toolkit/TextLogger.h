#pragma once

#include "toolkit/LogLevel.h"

#include <string>

namespace TavrinoLogging {

// The text logger of the HTTP connection, the crash upload and the server
// status check; they hold it as a shared pointer.
class ITextLogger {
public:
    virtual ~ITextLogger() = default;
    virtual void log(const std::string& text, LogLevel level) = 0;
};

}  // namespace TavrinoLogging
