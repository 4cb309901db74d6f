#pragma once

#include "diagnostics/BaseCrashLogsGenerator.h"

// Copies the two newest files of the program-data log folder
// ("MovaroLumbra/Logs", where the sync service writes its logs).
class CrashLogsGenerator : public BaseCrashLogsGenerator {
public:
    using BaseCrashLogsGenerator::BaseCrashLogsGenerator;

    // False when the program-data folder cannot be resolved; a missing or
    // empty log folder copies nothing and succeeds.
    bool generateLogs(const std::string& targetFolder) override;

    static constexpr const char* LogsFolderName = "Logs";
};
