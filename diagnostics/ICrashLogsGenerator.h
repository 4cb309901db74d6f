#pragma once

#include <string>

// Fills a new crash's logs folder with copies of the recent log files.
class ICrashLogsGenerator {
public:
    virtual ~ICrashLogsGenerator() = default;
    // The target folder exists; false when the logs could not all be copied.
    virtual bool generateLogs(const std::string& targetFolder) = 0;
};
