#pragma once

#include "toolkit/LogLevel.h"

#include <boost/format/format_fwd.hpp>

#include <string>

// The logging interface handed to components that log by level, such as the
// HTTP transport of the music code.
class ILogger {
public:
    virtual ~ILogger() = default;
    virtual int getLogLevel() = 0;
    // Renders the format object and logs the text.
    virtual void logFormat(const boost::format& text, LogLevel level) = 0;
    virtual bool logText(const std::string& text, LogLevel level) = 0;
};
