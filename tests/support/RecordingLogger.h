#pragma once

#include "toolkit/ILogger.h"
#include "toolkit/TextLogger.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Keeps every line logged to it, through either logging interface, with its level.
class RecordingLogger : public ILogger, public TavrinoLogging::ITextLogger {
public:
    int getLogLevel() override { return LogLevelDebug; }
    void logFormat(const boost::format& text, LogLevel level) override;
    bool logText(const std::string& text, LogLevel level) override;
    void log(const std::string& text, LogLevel level) override;

    std::vector<std::string> lines() const;
    std::vector<std::pair<LogLevel, std::string>> entries() const;
    // How many lines begin with the prefix.
    int count(const std::string& prefix) const;
    // Whether the text of all lines, each ended by a line feed, holds the part.
    bool contains(const std::string& part) const;
    std::string all() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> entries_;
};

}  // namespace testsupport
