/*
 * Resolves the program-data folder and passes its log subfolder to copyNewestFiles(), whose result
 * becomes its own; without a program-data folder it fails before copying.
 */
#include "diagnostics/CrashLogsGenerator.h"

#include "diagnostics/ICrashFileIO.h"
#include "platform/KnownFolders.h"
#include "settings/Settings.h"

bool CrashLogsGenerator::generateLogs(const std::string& targetFolder) {
    const std::string programData = platform::KnownFolders::programData(true);
    if (programData.empty())
        return false;
    const std::string logs =
        fileIO_->joinPath(fileIO_->joinPath(programData, Settings::ProgramDataFolderName), LogsFolderName);
    return copyNewestFiles(logs, targetFolder);
}
