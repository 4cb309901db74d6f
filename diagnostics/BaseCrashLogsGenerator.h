#pragma once

#include <string>
#include <vector>

#include "diagnostics/ICrashLogsGenerator.h"

class ICrashFileIO;

// Chooses log files by name only and copies them through the crash file
// access.
class BaseCrashLogsGenerator : public ICrashLogsGenerator {
public:
    explicit BaseCrashLogsGenerator(ICrashFileIO* fileIO);

    // Up to maximum names of the folder in byte order, taken from its front
    // or its back, returned ascending; empty when the folder cannot be read.
    std::vector<std::string> selectFiles(const std::string& folder, std::size_t maximum, bool fromFront);
    // Copies the two names that sort last into the target folder, each copy
    // the owner's only; false at the first copy that fails.
    bool copyNewestFiles(const std::string& sourceFolder, const std::string& targetFolder);

protected:
    ICrashFileIO* fileIO_;
};
